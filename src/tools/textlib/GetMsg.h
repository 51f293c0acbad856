// The entry point of the interface-text library, as the wizard calls it after loading the
// library by name. `buffer` has room for getMsgBufferSize bytes; a nonzero result means it now
// holds the text of `textId`, NUL-terminated; 0 means no text and leaves the buffer alone.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t getMsgBufferSize = 256;
inline constexpr const char* getMsgSymbol = "GetMSG";

extern "C" {
using GetMsgFunction = std::int32_t (*)(std::int32_t textId, char* buffer,
                                        const char* languageFilePath);
__attribute__((visibility("default"))) std::int32_t GetMSG(std::int32_t textId, char* buffer,
                                                           const char* languageFilePath);
}
