// The weaving over any mail, against a store in memory: it ends, a mail without placeholder
// lines comes back byte for byte, each file is woven at most once so the result stays within a
// bound of the mail and the store, and a file the store holds under a name that is no plain
// name (".." here) is never read. The name the export gives the mail, and any bytes made a part
// of a name, are always a plain name: valid UTF-8 within its length, no separator, control
// character or character Windows refuses, no dot or blank at either end, no blank run.
// Under a limit below the store's files, no more than the limit is woven. The encoders and the
// mbox quoting, given the bytes in pieces, write what they write for the bytes given whole.
#include "FuzzCheck.h"
#include "export/MailFileName.h"
#include "export/MailWeave.h"
#include "export/MboxFormat.h"
#include "export/TransferEncoding.h"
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

// Strict UTF-8: no overlong form, surrogate, code point past U+10FFFF or cut sequence.
bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        if (length == 0 || text.size() - at < length) {
            return false;
        }
        std::uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t index = 1; index < length; ++index) {
            const auto next = static_cast<unsigned char>(text[at + index]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        constexpr std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < lowest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

bool isPlainName(std::string_view name, std::size_t longestBytes) {
    if (name.size() > longestBytes || !isValidUtf8(name) ||
        name.find_first_of("/\\<>:\"|?*\x7F") != std::string_view::npos ||
        name.find("  ") != std::string_view::npos ||
        name.find("\xE2\x80\xAE") != std::string_view::npos) { // a direction override
        return false;
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return name.empty() ||
           (name.front() != '.' && name.front() != ' ' && name.back() != '.' && name.back() != ' ');
}

constexpr std::size_t pieceBytes = 7;

// The text of `bytes` given to `put` in pieces, then `finish`.
template <typename Writer> std::string inPieces(std::string_view bytes, Writer& writer) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += pieceBytes) {
        writer.put(bytes.substr(at, pieceBytes), text);
    }
    writer.finish(text);
    return text;
}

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
    constexpr std::uint64_t limit = 100;
    if (kelvane::weaveMail(mail, &store(), kelvane::WeaveLimits{limit}).attachmentBytesWoven >
        limit) {
        std::abort();
    }
    for (const auto encoding :
         {kelvane::TransferEncoding::Base64, kelvane::TransferEncoding::QuotedPrintable}) {
        kelvane::TransferEncoder encoder(encoding, "\r\n");
        const std::string whole = encoding == kelvane::TransferEncoding::Base64
                                      ? kelvane::base64Lines(mail, "\r\n")
                                      : kelvane::quotedPrintable(mail, "\r\n");
        if (inPieces(mail, encoder) != whole) {
            std::abort();
        }
    }
    std::string entry;
    kelvane::appendMboxEntry(mail, entry);
    kelvane::MboxQuoting quoting;
    if (kelvane::mboxFromLine(mail) + inPieces(mail, quoting) != entry) {
        std::abort();
    }
    const std::string stem = kelvane::mailFileStem(mail);
    if (stem.empty() || !isPlainName(stem, kelvane::longestMailStem) ||
        !isPlainName(kelvane::plainNamePart(mail, 64), 64)) {
        std::abort();
    }
    // Folding letter case keeps every byte count: the letters folded are two bytes either way.
    if (kelvane::caseFoldedName(mail).size() != size) {
        std::abort();
    }
    return 0;
}
