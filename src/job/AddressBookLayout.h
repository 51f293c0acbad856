// The on-disk layout of an IncrediMail address book (.imb), shared by the raw contact search and
// the file repair. Single-byte text throughout, no integers, so no byte order.
//
// Address book, from its first byte (on disk: the start of a sector):
//   0   70    header; bytes 1 to 32 hold addressBookSignature, the rest is not read
//   70        contact records back to back, without markers; the raw search ends the list at
//             the first record whose first byte is zero, the file repair at the file's end
// Contact record, 2466 bytes:
//   27 field slots, 2450 bytes: every slot 50 bytes wide except field 5 (200) and field 7 (1000);
//   a value runs to the first NUL of its slot, or fills it. Then 16 trailer bytes, not read.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvane {

inline constexpr std::size_t addressBookHeaderSize = 70;
inline constexpr std::size_t addressBookSignatureOffset = 1;
inline constexpr std::string_view addressBookSignature{"\0\0\0Incredimail AB version 1.00\0\0", 32};
inline constexpr std::size_t addressBookSignatureSize = addressBookSignature.size();

inline constexpr std::size_t addressRecordFieldCount = 27;
inline constexpr std::size_t addressRecordFieldBytes = 2450;
inline constexpr std::size_t addressRecordTrailerSize = 16;
inline constexpr std::size_t addressRecordSize = addressRecordFieldBytes + addressRecordTrailerSize;

// The width of field `fieldNumber`'s slot (1 to 27).
constexpr std::size_t addressSlotWidth(int fieldNumber) {
    return fieldNumber == 5 ? 200 : fieldNumber == 7 ? 1000 : 50;
}

} // namespace kelvane
