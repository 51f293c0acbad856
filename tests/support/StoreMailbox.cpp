/*
 * Makes a mailbox of predictable mails, has MailboxBuilder write it to a scratch folder, and reads
 * the files back as contents paired with their paths in the store. The mail texts are kept beside
 * them, so that a test can compare what a run recovered with what went in.
 */
#include "support/StoreMailbox.h"

#include "support/MailboxBuilder.h"

namespace kelvane::test {

Mailbox storeMailbox(const std::string& name, int count, const TempDir& scratch) {
    Mailbox box;
    MailboxBuilder builder;
    for (int i = 0; i < count; ++i) {
        MailText text;
        // The mailer's own header line, which the raw search looks for.
        text.subject = name + " " + std::to_string(i) + "\r\nX-Mailer: IncrediMail (6291309)";
        // Body lengths vary from 300 to 2799 letters before the line end: mail 7 has 300 + 2779 %
        // 2500 = 579 letters "h".
        text.body = std::string(300 + (i * 397) % 2500, static_cast<char>('a' + i % 26)) + "\r\n";
        // Mails 3, 13, 23 and so on get an attachment, so a mailbox of three mails or fewer has
        // none.
        if (i % 10 == 3) {
            text.attachmentNames = {name + std::to_string(i) + ".txt"};
            builder.attachment(text.attachmentNames.front(), "attached " + std::to_string(i));
        }
        // As the mailer writes them: MIME-Version and Date first, which the raw search looks for.
        text.mimeVersion = false;
        // Both lines are put in front by hand below; left to mailText they would appear twice.
        text.date = std::nullopt;
        box.mails.push_back("MIME-Version: 1.0\r\nDate: Fri, 3 Mar 2006 09:05:07 +0100\r\n" +
                            mailText(text));
        builder.message(box.mails.back());
    }
    const std::filesystem::path folder = scratch / name;
    std::filesystem::create_directories(folder);
    const MailboxFiles written = builder.write(folder, name);
    box.files.push_back({storeFolder + "/" + name + ".imh", readWholeFile(written.index)});
    box.files.push_back({storeFolder + "/" + name + ".imm", readWholeFile(written.messages)});
    for (const auto& entry : std::filesystem::directory_iterator(written.attachments)) {
        box.files.push_back({storeFolder + "/Attachments/" + entry.path().filename().string(),
                             readWholeFile(entry.path())});
    }
    return box;
}

std::multiset<std::string> filesIn(const std::filesystem::path& folder, std::string_view suffix) {
    // A multiset keeps equal contents apart, so a file written twice counts twice. A folder that
    // cannot be opened gives an empty set.
    std::multiset<std::string> contents;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (entry->is_regular_file() && name.ends_with(suffix)) {
            contents.insert(readWholeFile(entry->path()));
        }
    }
    return contents;
}

} // namespace kelvane::test
