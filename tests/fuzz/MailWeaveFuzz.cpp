// The weaving over any mail, against a store in memory: it ends, a mail without placeholder
// lines comes back byte for byte, each file is woven at most once so the result stays within a
// bound of the mail and the store, and a file the store holds under a name that is no plain
// name (".." here) is never read.
#include "FuzzCheck.h"
#include "export/MailWeave.h"
#include "platform/MemoryStoreFolder.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {

const std::string secret = "SECRET-BYTES-OUTSIDE";

kelvane::MemoryStoreFolder& store() {
    static kelvane::MemoryStoreFolder files(std::map<std::string, std::string, std::less<>>{
        {"a.txt", "attachment a"},
        {"letter", std::string(300, 'l')},
        {"caf\xC3\xA9.txt", "encoded"},
        {"sub/deep.bin", std::string("\x00\xFF deep", 7)},
        {"..", secret},
        {"sub/..", secret},
    });
    return files;
}
constexpr std::size_t storeBytes = 12 + 300 + 7 + 7;

} // namespace

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    const std::string_view mail(reinterpret_cast<const char*>(data), size);
    const kelvane::WovenMail woven = kelvane::weaveMail(mail, &store());
    const bool hasPlaceholder = mail.find(kelvane::placeholderPrefix) != std::string_view::npos;
    if (!hasPlaceholder && woven.bytes != mail) {
        std::abort();
    }
    // Each of the four files at most once, base64 or quoted-printable at most three times its
    // size; each header block grows by its boundary and one added line at most.
    if (woven.attachmentsWoven > 4 || woven.bytes.size() > 4 * size + 3 * storeBytes + 64) {
        std::abort();
    }
    if (woven.bytes.find(secret) != std::string::npos && mail.find(secret) == std::string::npos) {
        std::abort();
    }
    return 0;
}
