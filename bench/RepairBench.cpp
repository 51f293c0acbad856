// The file repair against the plain tools on the same bytes, in one run: listing a mailbox of
// 20000 messages in a 1 GiB message file through its index against `cat` of the two files,
// and saving every mail with its attachments against `cp` of the same bytes. Prints the
// ratios (above 1 means faster than the tool) and the peak memory, which depends on the
// number of rows, not on the file's size.
//
// KELVANE_BENCH_MESSAGES and KELVANE_BENCH_BYTES make the mailbox smaller for a quick look.
#include "BenchSupport.h"
#include "job/MailIndexLayout.h"
#include "repair/MailResults.h"
#include "repair/MemoryRepairView.h"
#include "repair/MessageStore.h"
#include "repair/SaveMails.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using kelvane::bench::peakResidentKiB;
using kelvane::bench::seconds;

namespace fs = std::filesystem;
using namespace kelvane;

// Unset and empty both give the fallback, while text without leading digits comes out of strtoull
// as 0, not as the fallback.
std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_repair: '%s' failed\n", command.c_str());
        std::exit(1);
    }
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Lowest byte first whatever the machine's own byte order, because the shifts work on the value:
// 300 is 0x12C and gives 2C 01 00 00.
std::string littleEndian32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The count covers the text alone, not its own four bytes: 15 characters give 0F 00 00 00 and then
// the text, 19 bytes in all.
std::string lengthPrefixed(const std::string& text) {
    return littleEndian32(static_cast<std::uint32_t>(text.size())) + text;
}

// A whole index record as the mailer writes it (job/MailIndexLayout.h), every seventh deleted.
std::string indexRecord(const std::string& lead, std::uint64_t k, std::uint32_t size,
                        std::uint32_t offset) {
    // The parts follow each other without padding, so their order here is the layout. The sender
    // and subject texts grow with the digits of `k`, so records differ in length, and each one's
    // length is handed to the next as its `lead`.
    return lead + std::string("\x3C\x12\x08\x49\x17\x09\x45\x3E", 8) +
           (k % 7 == 0 ? '\x02' : '\x01') + std::string(25, '\0') +
           lengthPrefixed("you@example.org") + lengthPrefixed("Sender " + std::to_string(k)) +
           lengthPrefixed("Message " + std::to_string(k)) + littleEndian32(1141373107) +
           littleEndian32(1141373110) + std::string(4, '\0') + lengthPrefixed("pop.example.org") +
           std::string(2, '\0') + std::string(kelvane::mail::recordMarker) + littleEndian32(size) +
           littleEndian32(offset) + std::string(4, '\0');
}

// A mailbox of `messages` mails of about equal size, every tenth with two attachments.
void writeMailbox(const fs::path& folder, std::uint64_t messages, std::uint64_t totalBytes) {
    fs::create_directories(folder / "Attachments");
    std::ofstream(folder / "Attachments" / "report.pdf", std::ios::binary)
        << std::string(40000, 'p');
    std::ofstream(folder / "Attachments" / "photo.jpg", std::ios::binary)
        << std::string(90000, 'j');
    std::ofstream index(folder / "Inbox.imh", std::ios::binary);
    std::ofstream messageFile(folder / "Inbox.imm", std::ios::binary);
    // The first record opens with this text; each later one opens with the length of the record
    // before it, set at the end of the loop. Both are four bytes long.
    std::string lead = "V#04";
    std::uint32_t messageOffset = 0;

    // A fixed seed makes each run write the same bytes, so that runs can be compared.
    std::mt19937 random(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 4096 lines of 76 characters and a line break make a pool of 319488 bytes. Bodies are cut
    // from it, which spares drawing random characters for the whole message file.
    std::string bodyPool;
    for (int line = 0; line < 4096; ++line) {
        for (int c = 0; c < 76; ++c) {
            bodyPool += alphabet[random() % alphabet.size()];
        }
        bodyPool += "\r\n";
    }
    // The count must be at least 1, as it divides here. With the defaults a mail's share is
    // 1073741824 / 20000 = 53687 bytes.
    const std::uint64_t messageBytes = totalBytes / messages;
    for (std::uint64_t k = 0; k < messages; ++k) {
        std::string mail = "Return-Path: <sender" + std::to_string(k) +
                           "@example.org>\r\nFrom: Sender " + std::to_string(k) +
                           " <sender@example.org>\r\nTo: you@example.org\r\nSubject: Message " +
                           std::to_string(k) +
                           "\r\nDate: Fri, 3 Mar 2006 09:05:07 +0100\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                           "Content-Type: text/plain\r\n\r\n";
        // These parts only name the attachments; the contents lie in the two files written above,
        // which all such mails share.
        if (k % 10 == 0) {
            mail += "--b\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n\r\n"
                    "--b\r\nContent-Type: image/jpeg; name=\"photo.jpg\"\r\n\r\n";
        }
        // The comparison comes first because the subtraction is unsigned: a share smaller than the
        // headers gives an empty body instead of a huge length.
        const std::size_t bodyLength =
            messageBytes > mail.size() + 8 ? messageBytes - mail.size() - 8 : 0;
        // Mails start at different places in the pool: k = 1 at 7919, k = 21 at 166299 % 159744 =
        // 6555. Staying in the first half leaves at least 159744 bytes for the first piece; a
        // longer body repeats from the same offset.
        const std::size_t offset = (k * 7919) % (bodyPool.size() / 2);
        for (std::size_t done = 0; done < bodyLength;) {
            const std::size_t piece = std::min(bodyLength - done, bodyPool.size() - offset);
            mail.append(bodyPool, offset, piece);
            done += piece;
        }
        mail += "\r\n--b--\r\n";
        messageFile << mail;
        const std::string record =
            indexRecord(lead, k, static_cast<std::uint32_t>(mail.size()), messageOffset);
        index << record;
        lead = littleEndian32(static_cast<std::uint32_t>(record.size()));
        // Grows only after the record has used it, by the size just written. Index offsets have 32
        // bits, so the message file has to stay below 4 GiB.
        messageOffset += static_cast<std::uint32_t>(mail.size());
    }
}

} // namespace

int main() {
    const std::uint64_t messages = environmentNumber("KELVANE_BENCH_MESSAGES", 20000);
    const std::uint64_t totalBytes = environmentNumber("KELVANE_BENCH_BYTES", 1ULL << 30);
    std::string pattern = (fs::temp_directory_path() / "kelvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "bench_repair: cannot create a temporary folder\n");
        return 1;
    }
    const fs::path work = pattern;
    const fs::path mail = work / "mail";
    std::printf("bench_repair: %llu messages, %.0f MiB message file in %s\n",
                static_cast<unsigned long long>(messages),
                static_cast<double>(totalBytes) / (1 << 20), work.c_str());
    writeMailbox(mail, messages, totalBytes);
    const std::uint64_t bytes =
        fs::file_size(mail / "Inbox.imh") + fs::file_size(mail / "Inbox.imm");
    // Writes the new mailbox out now, so that the disk is not still busy with it during the
    // timings.
    run("sync");
    // Both sides read from the page cache: warm it once.
    run("cat " + quoted(mail / "Inbox.imh") + " " + quoted(mail / "Inbox.imm") + " >/dev/null");

    // This time includes starting a shell and cat, while the listing runs in this process; with a
    // small mailbox that start weighs on the ratio.
    const double catSeconds = seconds([&] {
        run("cat " + quoted(mail / "Inbox.imh") + " " + quoted(mail / "Inbox.imm") + " >/dev/null");
    });
    MemoryRepairView view;
    MailResults results;
    MessageNumbers numbers;
    // A peak does not fall again, so this value already includes the writing of the mailbox; only
    // growth beyond it shows after the listing.
    const long residentBefore = peakResidentKiB();
    MailListing listing(results, view, numbers, work / "saved");
    const double listSeconds = seconds([&] { readMessageStore(mail / "Inbox.imh", listing); });
    const long residentAfterListing = peakResidentKiB();

    fs::create_directories(work / "saved");
    std::vector<std::size_t> allRows(results.rowCount());
    for (std::size_t row = 0; row < allRows.size(); ++row) {
        allRows[row] = row;
    }
    SaveResult saved;
    const double saveSeconds = seconds([&] {
        saved = saveTickedRows(results, allRows, {listing.messageFilePath, work / "saved"}, view);
    });
    // Without this, writing out the saved files could go on during the copy and count against cp.
    run("sync");
    const double copySeconds =
        seconds([&] { run("cp -r " + quoted(work / "saved") + " " + quoted(work / "copied")); });
    run("sync");
    const double copyFileSeconds = seconds(
        [&] { run("cp " + quoted(mail / "Inbox.imm") + " " + quoted(work / "Inbox-copy.imm")); });

    const double mebibytes = static_cast<double>(bytes) / (1 << 20);
    std::printf("rows listed: %zu, mails saved: %zu, attachments saved: %zu\n", results.rowCount(),
                saved.mailFiles.size(), saved.attachmentFiles.size());
    std::printf("listing:  %7.3f s (%7.0f MiB/s); cat: %7.3f s (%7.0f MiB/s); ratio %.2f\n",
                listSeconds, mebibytes / listSeconds, catSeconds, mebibytes / catSeconds,
                catSeconds / listSeconds);
    std::printf("save all: %7.3f s; cp -r of the saved files: %7.3f s; ratio %.2f\n", saveSeconds,
                copySeconds, copySeconds / saveSeconds);
    std::printf("          cp of the message file alone: %7.3f s; ratio %.2f\n", copyFileSeconds,
                copyFileSeconds / saveSeconds);
    std::printf("peak memory: %.1f MiB before listing, %.1f MiB after, for %.0f MiB read\n",
                static_cast<double>(residentBefore) / 1024,
                static_cast<double>(residentAfterListing) / 1024, mebibytes);
    // With an error code a failed clean-up does not throw, and the printed results stand.
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
