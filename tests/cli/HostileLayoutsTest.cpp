// Layouts a careless or hostile setup can put around a repair: links below the output folder,
// a store inside the output folder, the store's own folders as the output, a FIFO as a mail
// file, long names, a foreign file as the settings store. Whatever happens, no file outside
// the output folder and no source file changes, and the message names the cause.
#include "support/MailboxBuilder.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelvane {
namespace {

using Snapshot = std::map<std::string, std::string>;

// Every file and link under `root` with its bytes (or link target), except under `skip`.
Snapshot snapshotOf(const std::filesystem::path& root, const std::filesystem::path& skip) {
    Snapshot files;
    std::filesystem::recursive_directory_iterator walk(root);
    for (auto entry = walk; entry != std::filesystem::recursive_directory_iterator(); ++entry) {
        const std::filesystem::path path = entry->path();
        if (!skip.empty() && path == skip) {
            entry.disable_recursion_pending();
            continue;
        }
        const std::string name = std::filesystem::relative(path, root).string();
        if (entry->is_symlink()) {
            files[name] = "-> " + std::filesystem::read_symlink(path).string();
        } else if (entry->is_regular_file()) {
            files[name] = test::readWholeFile(path);
        } else {
            files[name] = "(other)";
        }
    }
    return files;
}

class HostileLayoutsTest : public testing::Test {
protected:
    void SetUp() override { makeLayout(); }

    // A store with one mail and its attachment, and a folder of someone else's.
    void makeLayout() {
        mailbox = test::MailboxBuilder();
        mailbox.attachment("a.txt", "attachment a");
        test::MailText text;
        text.attachmentNames = {"a.txt"};
        mailbox.message(test::mailText(text));
        files = mailbox.write(home / "mail");
        test::writeWholeFile(home / "elsewhere" / "keep.txt", "not ours");
    }

    test::ProgramResult kelvane(std::vector<std::string> arguments) {
        if (arguments.front() != "--registry") {
            arguments.insert(arguments.begin(), {"--registry", (home / "reg.sqlite").string()});
        }
        return test::runProgram(KELVANE_CLI_PATH, arguments,
                                {{"HOME", home.path().string()},
                                 {"XDG_DATA_HOME", ""},
                                 {"XDG_CONFIG_HOME", ""},
                                 {"KELVANE_IMAGES", ""}});
    }

    test::TempDir home;
    test::MailboxBuilder mailbox;
    test::MailboxFiles files;
};

TEST_F(HostileLayoutsTest, nothingOutsideTheOutputFolderNorAnySourceChanges) {
    const std::filesystem::path out = home / "out";
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::vector<std::string> call;
        int status;
        std::string message;             // in stderr
        std::filesystem::path outFolder; // what may change; empty: nothing may
    };
    const std::vector<Case> cases = {
        // The link takes the name eml0: the mail is numbered past it, never written through it.
        {"a link below the output folder is not written through",
         [&] {
             std::filesystem::create_directories(out);
             std::filesystem::create_directory_symlink(home / "elsewhere", out / "eml0");
         },
         {"repair", "mailbox", files.index.string(), "--out", out.string(), "--save", "all"},
         0,
         "",
         out},
        {"a store directly inside the output folder",
         [&] { mailbox.write(out / "eml0"); },
         {"repair", "mailbox", (out / "eml0" / "Inbox.imh").string(), "--out", out.string(),
          "--save", "all"},
         2,
         "directly inside the output folder",
         {}},
        {"the store's Attachments folder as the output",
         [] {},
         {"repair", "mailbox", files.index.string(), "--out", files.attachments.string(), "--save",
          "all"},
         2,
         "Attachments folder",
         {}},
        {"a folder inside Attachments as the output",
         [] {},
         {"repair", "mailbox", files.index.string(), "--out", (files.attachments / "new").string(),
          "--save", "all"},
         2,
         "Attachments folder",
         {}},
        {"the store's folder reached through a link",
         [&] { std::filesystem::create_directory_symlink(home / "mail", home / "alias"); },
         {"repair", "mailbox", files.index.string(), "--out", (home / "alias").string(), "--save",
          "all"},
         2,
         "folder of the source file",
         {}},
        {"a link as the Attachments folder is not read through",
         [&] {
             test::writeWholeFile(home / "secret" / "a.txt", "secret");
             std::filesystem::remove_all(files.attachments);
             std::filesystem::create_directory_symlink(home / "secret", files.attachments);
         },
         {"repair", "mailbox", files.index.string(), "--out", out.string(), "--save", "all"},
         0,
         "",
         out},
        {"a FIFO as the message file",
         [&] {
             std::filesystem::remove(files.messages);
             ASSERT_EQ(::mkfifo(files.messages.c_str(), 0600), 0);
         },
         {"repair", "mailbox", files.messages.string(), "--out", out.string()},
         1,
         "is not a regular file",
         {}},
        {"a directory as the index",
         [&] { std::filesystem::create_directories(home / "Dir.imh"); },
         {"repair", "mailbox", (home / "Dir.imh").string(), "--out", out.string()},
         1,
         "is a directory",
         {}},
        {"a file that is no settings store",
         [&] { test::writeWholeFile(home / "notes.txt", "my notes"); },
         {"--registry", (home / "notes.txt").string(), "repair", "mailbox", files.index.string(),
          "--out", out.string()},
         1,
         "notes.txt",
         {}},
        {"the demo's mail folder as a link",
         [&] {
             std::filesystem::create_directories(out);
             std::filesystem::create_directory_symlink(home / "elsewhere", out / "mails");
         },
         {"demo", "--out", out.string()},
         1,
         "is a link",
         out},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::filesystem::remove_all(home.path());
        std::filesystem::create_directories(home.path());
        makeLayout();
        testCase.arrange();
        const Snapshot before = snapshotOf(home.path(), testCase.outFolder);
        const test::ProgramResult result = kelvane(testCase.call);
        EXPECT_EQ(result.exitStatus, testCase.status) << result.err;
        EXPECT_NE(result.err.find(testCase.message), std::string::npos) << result.err;
        // Reports go to the per-user data folder: not a file of the layout.
        Snapshot after = snapshotOf(home.path(), testCase.outFolder);
        std::erase_if(after, [&](const auto& file) {
            return !before.contains(file.first) &&
                   (file.first.starts_with(".local") || file.first == "reg.sqlite");
        });
        EXPECT_EQ(after, before);
    }
}

TEST_F(HostileLayoutsTest, anAttachmentOfTheLongestLegalNameIsSaved) {
    const std::string longName(250, 'n');
    mailbox = test::MailboxBuilder();
    mailbox.attachment(longName, "long");
    test::MailText text;
    text.attachmentNames = {longName};
    mailbox.message(test::mailText(text));
    files = mailbox.write(home / "long");
    const std::filesystem::path out = home / "out";
    const test::ProgramResult result = kelvane(
        {"repair", "mailbox", files.index.string(), "--out", out.string(), "--save", "all"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(test::readWholeFile(out / "eml0" / longName), "long");
}

} // namespace
} // namespace kelvane
