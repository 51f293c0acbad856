// The export against `cp -r` in one run: a mailbox of 3000 mails, each naming one of 100
// attachment files by a placeholder line, is exported (every mail woven into an .eml and into
// the mbox), then the export's output folder, the same bytes, is copied with `cp -r`, and the
// store itself too. Prints the ratios of the export's time to each copy's (below 1 means faster
// than the copy) and the peak memory, which follows the largest mail, not the mailbox.
// Then one mail naming three hard links to one large (sparse) file: the first is woven, into
// the .eml and the mbox as it is read, the others would take the mail past its limit; the
// peak memory's growth is printed against the bytes woven, and the time against `cp -r` of
// the files written.
//
// KELVANE_BENCH_MESSAGES and KELVANE_BENCH_ATTACHMENT_BYTES make it smaller for a quick look;
// KELVANE_BENCH_LARGE_BYTES sets the large file's size (200 MiB).
#include "BenchSupport.h"
#include "export/MailExport.h"
#include "export/MailWeave.h"
#include "job/MailIndexLayout.h"
#include "platform/StoreFolder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>

namespace {

using kelvane::bench::peakResidentKiB;
using kelvane::bench::seconds;

namespace fs = std::filesystem;
using namespace kelvane;

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_export: '%s' failed\n", command.c_str());
        std::exit(1);
    }
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

std::uint64_t folderBytes(const fs::path& folder) {
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            bytes += entry.file_size();
        }
    }
    return bytes;
}

std::string littleEndian32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

constexpr std::size_t attachmentFiles = 100;

void writeStore(const fs::path& folder, std::uint64_t messages, std::uint64_t attachmentBytes) {
    fs::create_directories(folder / "Attachments");
    std::mt19937 random(7);
    for (std::size_t file = 0; file < attachmentFiles; ++file) {
        std::string bytes(attachmentBytes, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        std::ofstream(folder / "Attachments" / ("file" + std::to_string(file) + ".bin"),
                      std::ios::binary)
            << bytes;
    }
    std::ofstream index(folder / "Inbox.imh", std::ios::binary);
    std::ofstream messageFile(folder / "Inbox.imm", std::ios::binary);
    index << std::string("\x56\x23\x30\x34\x3C\x12\x08\x49\x17\x09\x45\x3E", 12);
    std::string body;
    for (int line = 0; line < 100; ++line) {
        body += "From the text of line " + std::to_string(line) +
                ", which is long enough to look like a mail's line of text.\r\n";
    }
    for (std::uint64_t k = 0; k < messages; ++k) {
        const std::string name = "file" + std::to_string(k % attachmentFiles) + ".bin";
        const std::string mail =
            "From: Sender " + std::to_string(k) +
            " <sender@example.org>\r\nTo: you@example.org\r\n"
            "Subject: Message " +
            std::to_string(k) +
            "\r\nDate: Fri, 3 Mar 2006 09:05:07 +0100\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed;\r\n\timbndary=\"ZW5j\"\r\n\r\n--b\r\n"
            "Content-Type: text/plain\r\n\r\n" +
            body + "--b\r\nContent-Type: application/octet-stream; name=\"" + name +
            "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n----------[%ImFilePath%]----------" +
            name + "\r\n--b--\r\n";
        messageFile << mail;
        index << std::string(12, '\x11') << std::string(kelvane::mail::recordMarker)
              << littleEndian32(static_cast<std::uint32_t>(mail.size())) << std::string(20, '\x11');
    }
}

// One mail in an Inbox naming large.bin and two hard links to it.
void writeLargeMailStore(const fs::path& folder, std::uint64_t largeBytes) {
    fs::create_directories(folder / "Attachments");
    std::ofstream(folder / "Attachments" / "large.bin", std::ios::binary).close();
    fs::resize_file(folder / "Attachments" / "large.bin", largeBytes);
    std::string mail = "From: Sender <sender@example.org>\r\nSubject: links\r\n"
                       "Date: Fri, 3 Mar 2006 09:05:07 +0100\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed;\r\n\timbndary=\"ZW5j\"\r\n\r\n";
    for (const std::string name : {"large.bin", "link-1.bin", "link-2.bin"}) {
        if (name != "large.bin") {
            fs::create_hard_link(folder / "Attachments" / "large.bin",
                                 folder / "Attachments" / name);
        }
        mail += "--b\r\nContent-Type: application/octet-stream; name=\"" + name +
                "\"\r\n\r\n----------[%ImFilePath%]----------" + name + "\r\n";
    }
    mail += "--b--\r\n";
    std::ofstream(folder / "Inbox.imm", std::ios::binary) << mail;
    std::ofstream(folder / "Inbox.imh", std::ios::binary)
        << std::string("\x56\x23\x30\x34\x3C\x12\x08\x49\x17\x09\x45\x3E", 12)
        << std::string(12, '\x11') << std::string(kelvane::mail::recordMarker)
        << littleEndian32(static_cast<std::uint32_t>(mail.size())) << std::string(20, '\x11');
}

// The large mail first, so that its peak memory is not hidden under the mailbox's.
bool benchLargeMail(const fs::path& work) {
    const std::uint64_t largeBytes = environmentNumber("KELVANE_BENCH_LARGE_BYTES", 200 << 20);
    writeLargeMailStore(work / "large-store", largeBytes);
    fs::create_directories(work / "large-export");
    std::optional<OutputFolder> largeOutput = OutputFolder::open(work / "large-export");
    if (!largeOutput) {
        std::fprintf(stderr, "bench_export: cannot open the output folder\n");
        return false;
    }
    const long residentBeforeLarge = peakResidentKiB();
    ExportSummary large;
    const double largeSeconds = seconds([&] {
        large = exportMailboxes(work / "large-store", *largeOutput);
        run("sync");
    });
    const long residentAfterLarge = peakResidentKiB();
    const double largeCopySeconds = seconds([&] {
        run("cp -r " + quoted(work / "large-export") + " " + quoted(work / "large-copy"));
        run("sync");
    });
    const MailboxExport& largeInbox = large.mailboxes.at(0);
    const double mebibyte = 1 << 20;
    std::printf("one mail, three links to a %.0f MiB file: %zu woven, %zu left out, %.0f MiB "
                "written in %.3f s; cp -r of them %.3f s, ratio %.2f\n",
                static_cast<double>(largeBytes) / mebibyte, largeInbox.attachments,
                largeInbox.attachmentsLeftOut.size(),
                static_cast<double>(folderBytes(work / "large-export")) / mebibyte, largeSeconds,
                largeCopySeconds, largeSeconds / largeCopySeconds);
    std::printf("          peak memory %.1f MiB before, %.1f MiB after: grew by %.1f MiB, %.3f of "
                "the bytes woven\n",
                static_cast<double>(residentBeforeLarge) / 1024,
                static_cast<double>(residentAfterLarge) / 1024,
                static_cast<double>(residentAfterLarge - residentBeforeLarge) / 1024,
                static_cast<double>(residentAfterLarge - residentBeforeLarge) * 1024 /
                    static_cast<double>(largeBytes));
    return true;
}

} // namespace

int main() {
    const std::uint64_t messages = environmentNumber("KELVANE_BENCH_MESSAGES", 3000);
    const std::uint64_t attachmentBytes =
        environmentNumber("KELVANE_BENCH_ATTACHMENT_BYTES", 48 * 1024);
    std::string pattern = (fs::temp_directory_path() / "kelvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "bench_export: cannot create a temporary folder\n");
        return 1;
    }
    const fs::path work = pattern;
    if (!benchLargeMail(work)) {
        return 1;
    }
    const fs::path store = work / "store";
    writeStore(store, messages, attachmentBytes);
    run("sync");
    // Both sides read from the page cache: warm it once.
    run("cat " + quoted(store) + "/Inbox.* " + quoted(store) + "/Attachments/* >/dev/null");

    fs::create_directories(work / "export");
    std::optional<OutputFolder> output = OutputFolder::open(work / "export");
    if (!output) {
        std::fprintf(stderr, "bench_export: cannot open the output folder\n");
        return 1;
    }
    const long residentBefore = peakResidentKiB();
    ExportSummary summary;
    const double exportSeconds = seconds([&] {
        summary = exportMailboxes(store, *output);
        run("sync");
    });
    const long residentAfter = peakResidentKiB();
    const double copySeconds = seconds([&] {
        run("cp -r " + quoted(work / "export") + " " + quoted(work / "copied"));
        run("sync");
    });
    const double storeCopySeconds = seconds([&] {
        run("cp -r " + quoted(store) + " " + quoted(work / "store-copy"));
        run("sync");
    });

    const double written = static_cast<double>(folderBytes(work / "export")) / (1 << 20);
    const double stored = static_cast<double>(folderBytes(store)) / (1 << 20);
    const MailboxExport& inbox = summary.mailboxes.at(0);
    std::printf(
        "bench_export: %zu mails, %zu attachments woven, %.0f MiB store, %.0f MiB written\n",
        inbox.mails, inbox.attachments, stored, written);
    std::printf("export:   %7.3f s; cp -r of the export's files: %7.3f s; ratio export / cp -r "
                "%.2f\n",
                exportSeconds, copySeconds, exportSeconds / copySeconds);
    std::printf("          cp -r of the store: %7.3f s; ratio export / cp -r %.2f\n",
                storeCopySeconds, exportSeconds / storeCopySeconds);
    std::printf("peak memory: %.1f MiB before the export, %.1f MiB after\n",
                static_cast<double>(residentBefore) / 1024,
                static_cast<double>(residentAfter) / 1024);

    // A hostile mail: ten thousand placeholders naming 4000-byte names, one part without
    // headers, against copying the same bytes in memory.
    std::string hostile = "Content-Type: multipart/mixed; imbndary=\"x\"\r\n\r\n--b\r\n\r\n";
    for (int k = 0; k < 10000; ++k) {
        hostile += "----------[%ImFilePath%]----------" + std::to_string(k) +
                   std::string(3995, 'n') + "\r\n";
    }
    DiskStoreFolder attachments(store / "Attachments");
    WovenMail woven;
    const double hostileSeconds = seconds([&] { woven = weaveMail(hostile, &attachments); });
    std::string copied;
    const double memorySeconds = seconds([&] { copied = hostile; });
    std::printf("hostile mail of %.0f MiB: %7.3f s, %zu placeholders left; in-memory copy "
                "%7.4f s; ratio weave / copy %.1f\n",
                static_cast<double>(hostile.size()) / (1 << 20), hostileSeconds,
                woven.placeholdersLeft.size() + woven.missingAttachments.size(), memorySeconds,
                hostileSeconds / memorySeconds);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
