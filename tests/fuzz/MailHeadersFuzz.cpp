// The rescue reads the sender, date and subject of every mail it keeps, from bytes a disk
// gave: whatever they are, the fields come back within their length, the header block ends
// at a line's end inside them, and nothing throws.
#include "FuzzCheck.h"
#include "rescue/MailFolding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    const std::string_view mail(reinterpret_cast<const char*>(data), size);
    const kelvane::MailHeaders headers = kelvane::readMailHeaders(mail);
    for (const std::string* field : {&headers.from, &headers.date, &headers.subject}) {
        if (field->size() > kelvane::maxHeaderValueBytes) {
            std::abort();
        }
    }
    const std::optional<std::size_t> block = kelvane::headerBlockLength(mail);
    if (block && (*block == 0 || *block > mail.size() || mail[*block - 1] != '\n')) {
        std::abort();
    }
    kelvane::MailFolding folding;
    folding.add(mail, {});
    if (folding.take().size() != 1) {
        std::abort();
    }
    return 0;
}
