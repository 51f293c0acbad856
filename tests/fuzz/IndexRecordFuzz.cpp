// The index record reader over any bytes. Input: one byte choosing the version (even: "V#04",
// odd: "V#05"), then the record. A record read must end at its marker, and a "V#05" record's
// texts must come out as valid UTF-8.
#include "FuzzCheck.h"
#include "job/MailIndexLayout.h"
#include "repair/IndexRecord.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

KELVANE_FUZZ_CHECK bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        if (length == 0 || text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const kelvane::IndexVersion version =
        (data[0] & 1) != 0 ? kelvane::IndexVersion::Utf16 : kelvane::IndexVersion::SingleByte;
    const kelvane::ByteView record(std::as_bytes(std::span(data + 1, size - 1)));
    const kelvane::IndexRecordParse parsed = kelvane::parseIndexRecord(record, version);
    if (!parsed.record) {
        if (parsed.problem.empty()) {
            std::abort(); // a record refused without a reason
        }
        return 0;
    }
    const std::size_t marker = record.size() - kelvane::mail::recordFromMarkerSize;
    if (!record.matches(marker, kelvane::mail::recordMarker) ||
        record.get32u(marker + 4) != parsed.record->messageSize) {
        std::abort();
    }
    if (version == kelvane::IndexVersion::Utf16 &&
        (!isValidUtf8(parsed.record->to) || !isValidUtf8(parsed.record->from) ||
         !isValidUtf8(parsed.record->subject))) {
        std::abort();
    }
    return 0;
}
