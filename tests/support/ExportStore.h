// A store in IncrediMail's own layout, built for the export tests: an Inbox whose mails name
// their attachments by placeholder lines (in a sub-folder, encoded, ending in '.', one missing),
// a Sent mailbox in a folder below, and an address book.
#pragma once

#include "support/AddressBookBytes.h"
#include "support/MailboxBuilder.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>

namespace kelvane::test {

// The file's name follows directly on the same line, with no separator.
inline const std::string placeholderLine = "----------[%ImFilePath%]----------";

// A stored multipart mail whose parts each hold one placeholder line.
inline std::string placeholderMail(const std::string& subject,
                                   const std::vector<std::pair<std::string, std::string>>& parts) {
    // The header has no `boundary` parameter, only `imbndary`, whose text differs from the
    // delimiter lines below, so comparing the two as they stand does not find the parts. The body
    // line starting with "From " is one that an mbox reader could take for the start of a new
    // mail.
    std::string mail = "From: Alice <alice@example.org>\r\n"
                       "To: bob@example.org\r\n"
                       "Subject: " +
                       subject +
                       "\r\n"
                       "Date: Fri, 3 Mar 2006 09:05:07 +0100\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed;\r\n"
                       "\timbndary=\"ZW5jb2RlZA==\"\r\n"
                       "\r\n"
                       "This is a multi-part message in MIME format.\r\n"
                       "\r\n"
                       "------=_NextPart_000_0007_01C63E\r\n"
                       "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                       "Content-Transfer-Encoding: 7bit\r\n"
                       "\r\n"
                       "See the files.\r\n"
                       "From the office.\r\n"
                       "\r\n";
    // Each header must end with its own line break, because the one added here makes the blank
    // line that closes the part's headers.
    for (const auto& [header, name] : parts) {
        mail += "------=_NextPart_000_0007_01C63E\r\n" + header + "\r\n" + placeholderLine + name +
                "\r\n";
    }
    return mail + "------=_NextPart_000_0007_01C63E--\r\n";
}

// The name goes unescaped into both `name` and `filename`. With `namesEncoding` false the part
// does not say how its content is encoded.
inline std::string attachmentHeader(const std::string& type, const std::string& name,
                                    bool namesEncoding = true) {
    return "Content-Type: " + type + ";\r\n\tname=\"" + name + "\"\r\n" +
           (namesEncoding ? "Content-Transfer-Encoding: base64\r\n" : "") +
           "Content-Disposition: attachment;\r\n\tfilename=\"" + name + "\"\r\n";
}

// The paths of a written store and the exact bytes of its attachments, so that a test can compare
// them with what an export made.
struct ExportStore {
    std::filesystem::path folder;
    std::filesystem::path attachments;
    std::string pdf, deep, encoded, letter;
};

inline ExportStore writeExportStore(const std::filesystem::path& folder) {
    ExportStore store{folder, folder / "Attachments", {}, {}, {}, {}};
    // 31 is odd, so each run of 256 bytes holds every byte value once, NUL, CR and LF included; a
    // text-mode copy or one that stops at NUL would show.
    for (int i = 0; i < 3000; ++i) {
        store.pdf.push_back(static_cast<char>(i * 31 % 256));
    }
    // The explicit length of 11 keeps the leading NUL, which would otherwise end the string before
    // its first character.
    store.deep = std::string("\x00\xFF\r\n binary", 11);
    store.encoded = "Liste \xE9t\xE9\r\n";
    store.letter = "Dear Bob,\r\n";

    MailboxBuilder inbox;
    // In four parts the header and the placeholder give the same name; deep.bin alone has its
    // sub-folder only in the placeholder. Nothing below writes gone.doc, so that placeholder leads
    // to no file.
    inbox.message(placeholderMail(
        "files",
        {{attachmentHeader("application/pdf", "report.pdf"), "report.pdf"},
         {attachmentHeader("application/octet-stream", "deep.bin", false), "sub\\deep.bin"},
         {attachmentHeader("text/plain", "=?iso-8859-1?B?bGlzdGUg6XTpLnR4dA==?="),
          "=?iso-8859-1?B?bGlzdGUg6XTpLnR4dA==?="},
         {attachmentHeader("text/plain", "letter.", false), "letter."},
         {attachmentHeader("application/msword", "gone.doc"), "gone.doc"}}));
    // One body line starts with "From " and one is already quoted. Quoting only the first for an
    // mbox would make the two look alike afterwards.
    inbox.message("From: Bob <bob@example.org>\r\nSubject: plain\r\n"
                  "Date: Sat, 4 Mar 2006 10:00:00 -0500\r\nMIME-Version: 1.0\r\n\r\n"
                  "From the start\r\n>From quoted\r\nbye\r\n");
    // An ordinary MIME mail for contrast: it has a plain `boundary`, carries its attachment's data
    // itself and has no Date header.
    inbox.message("From: Carol <carol@example.org>\r\nSubject: inline\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/mixed; boundary=\"in\"\r\n\r\n--in\r\n"
                  "Content-Type: text/plain\r\n\r\nhi\r\n--in\r\nContent-Type: "
                  "application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: "
                  "base64\r\n\r\nAAEC\r\n--in--\r\n");
    // Two files are stored under names other than the placeholders': the encoded-word name in
    // plain UTF-8, and "letter." without its final dot, which Windows drops from file names.
    inbox.attachment("report.pdf", store.pdf)
        .attachment("liste \xC3\xA9t\xC3\xA9.txt", store.encoded)
        .attachment("letter", store.letter);
    inbox.write(folder, "Inbox");
    // Makes the parent folders too and accepts those already there, so it does not matter whether
    // the mailbox write has created them.
    std::filesystem::create_directories(store.attachments / "sub");
    writeWholeFile(store.attachments / "sub" / "deep.bin", store.deep);

    MailboxBuilder sent;
    sent.message(placeholderMail(
        "sent", {{attachmentHeader("application/pdf", "report.pdf"), "report.pdf"}}));
    // The same name and bytes as in the Inbox, so two mailboxes in different folders each refer to
    // a report.pdf.
    sent.attachment("report.pdf", store.pdf);
    sent.write(folder / "Folders" / "Work", "Sent");

    // The first contact has names with bytes above 0x7F, a 300-character value and a semicolon
    // inside a value. The second has field 5 alone, so whatever shows a name must do without one.
    writeWholeFile(folder / "Contacts.imb",
                   addressBookFile({addressRecordBytes({{1, "Zo\xEB"},
                                                        {3, "M\xFC"
                                                            "ller"},
                                                        {5, "zoe@example.org"},
                                                        {7, std::string(300, 'n')},
                                                        {18, "ACME; Inc."}}),
                                    addressRecordBytes({{5, "noname@example.org"}})}));
    return store;
}

} // namespace kelvane::test
