// Language files are outside data: any bytes must give a text or none, never a crash.
#include "FuzzCheck.h"
#include "tools/textlib/LanguageFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    const std::string_view contents(reinterpret_cast<const char*>(data), size);
    for (std::int32_t textId : {0, 4, 12, 30, -1}) {
        (void)kelvane::textlib::findText(contents, textId);
    }
    return 0;
}
