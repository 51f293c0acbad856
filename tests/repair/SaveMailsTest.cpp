/*
 * Checks that saving ticked rows writes each mail's bytes to an .eml file and its attachments to a
 * folder of the same number. The fixture first writes a mailbox and lists it; a save then goes
 * from row index to item, and from the item's extent and names to the message file and the
 * attachment store. The items hold no message bytes here, so the mailbox files must still be there
 * when the save runs. Tests compare the files and failures a save reports with what is really on
 * disk. The last test calls the message writer alone, without any rows.
 */
#include "repair/SaveMails.h"

#include "RepairTestSupport.h"
#include "repair/MailWriter.h"
#include "repair/RepairTexts.h"
#include "repair/ResultTexts.h"
#include "support/MailboxBuilder.h"

#include <functional>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

using test::MailboxBuilder;
using test::MailText;

std::string mailWith(std::string from, std::vector<std::string> attachments, std::size_t length) {
    MailText text;
    text.from = std::move(from);
    text.attachmentNames = std::move(attachments);
    std::string mail = test::mailText(text);
    // Padding only lengthens: max() keeps a mail that is already longer than length whole instead
    // of cutting its end off.
    mail.resize(std::max(length, mail.size()), 'z');
    return mail;
}

// Files left in a folder tree, by path relative to it.
std::vector<std::string> filesUnder(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        files.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    // Directory iteration has no fixed order, so the list is sorted to be comparable. Folders are
    // listed as well, and since '.' sorts before '/', "eml0.eml" comes between "eml0" and
    // "eml0/a.txt".
    std::sort(files.begin(), files.end());
    return files;
}

using Written = std::vector<std::pair<std::size_t, std::filesystem::path>>;

// (row, path) of every file a save says it wrote.
Written written(const std::vector<SavedFile>& files) {
    // The save's own order is kept, so comparing these pairs also checks the order in which files
    // were written.
    Written pairs;
    for (const SavedFile& file : files) {
        pairs.emplace_back(file.row, file.path);
    }
    return pairs;
}

// Lists a mailbox of three mails before each test. Members are built in the order they are
// declared: out needs temp, and run needs out. The listing draws on the run's own counter, so the
// mails are numbered 0, 1 and 2 in every test.
class SaveMailsTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(out);
        mailbox.attachment("a.txt", "attachment a").attachment("b.bin", std::string(5000, 'b'));
        // Two attachments make two rows, the first of which also stands for the mail. From here on
        // row and mail numbers differ: Bob is row 2 but mail 1.
        first = mailWith("Alice", {"a.txt", "b.bin"}, 500);
        second = mailWith("Bob", {}, 700);
        mailbox.message(first).message(second).message(mailWith("Carol", {}, 400));
        files = mailbox.write(temp / "mail");
        // A fatal failure in SetUp keeps the test body from running, so no test works on a list
        // that was not read.
        ASSERT_EQ(run.read(files.index).outcome, MessageStoreOutcome::Completed);
        // Rows: 0 Alice with a.txt, 1 b.bin, 2 Bob, 3 Carol.
        ASSERT_EQ(run.results.rowCount(), 4U);
    }

    SaveResult save(const std::vector<std::size_t>& tickedRows) {
        // No third value is given for the places, so files already in the output folder are kept,
        // and one in the way becomes a failure.
        return saveTickedRows(run.results, tickedRows, {files.messages, out}, run.view);
    }

    test::TempDir temp;
    std::filesystem::path out = temp / "out";
    MailboxBuilder mailbox;
    std::string first, second;
    test::MailboxFiles files;
    test::MailboxRun run{out};
};

TEST_F(SaveMailsTest, savesTickedMailsByteForByteWithTheirAttachments) {
    const SaveResult result = save(run.allRows());
    // File names follow the mail number while the pairs carry the row: rows 0, 2 and 3 give eml0,
    // eml1 and eml2. Row 1 is missing because it stands for an attachment only.
    EXPECT_EQ(written(result.mailFiles),
              (Written{{0, out / "eml0.eml"}, {2, out / "eml1.eml"}, {3, out / "eml2.eml"}}));
    EXPECT_EQ(written(result.attachmentFiles),
              (Written{{0, out / "eml0" / "a.txt"}, {1, out / "eml0" / "b.bin"}}));
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(test::readWholeFile(out / "eml0.eml"), first);
    EXPECT_EQ(std::filesystem::file_size(out / "eml0.eml"), 500U);
    EXPECT_EQ(test::readWholeFile(out / "eml1.eml"), second);
    EXPECT_EQ(test::readWholeFile(out / "eml0" / "b.bin"), std::string(5000, 'b'));
    EXPECT_EQ(filesUnder(out), (std::vector<std::string>{"eml0", "eml0.eml", "eml0/a.txt",
                                                         "eml0/b.bin", "eml1.eml", "eml2.eml"}));
    // Attachments are reported before mails, and the trailing blanks are part of the texts.
    EXPECT_EQ(saveCompletionMessages(result),
              (std::vector<std::string>{"2 Attachment(s) saved successfully     ",
                                        "3 Mail(s) saved successfully           "}));
    // After the save the status text is a single blank, not an empty string.
    EXPECT_EQ(run.view.statusText(), " ");
}

TEST_F(SaveMailsTest, anAttachmentRowAloneCopiesOnlyThatAttachment) {
    std::filesystem::create_directories(out / "eml0");
    test::writeWholeFile(out / "eml0" / "b.bin", "older copy");
    // Asked to replace, the older copy gives way; by default it stays and the row says so.
    SavePlaces replacing{files.messages, out, ExistingTarget::Replace};
    const SaveResult result =
        saveTickedRows(run.results, std::vector<std::size_t>{1}, replacing, run.view);
    EXPECT_TRUE(result.mailFiles.empty());
    EXPECT_EQ(written(result.attachmentFiles), (Written{{1, out / "eml0" / "b.bin"}}));
    EXPECT_EQ(test::readWholeFile(out / "eml0" / "b.bin"), std::string(5000, 'b'));
    // Neither the mail of the ticked attachment nor a temporary file from the replacing may turn
    // up here.
    EXPECT_EQ(filesUnder(out), (std::vector<std::string>{"eml0", "eml0/b.bin"}));
    // No mail was saved, and so there is no line for mails at all rather than one with a zero.
    EXPECT_EQ(saveCompletionMessages(result),
              (std::vector<std::string>{"1 Attachment(s) saved successfully     "}));

    // The first save replaced the older copy, so it is put back before the default is tried.
    test::writeWholeFile(out / "eml0" / "b.bin", "older copy");
    const SaveResult kept = save({1});
    EXPECT_TRUE(kept.attachmentFiles.empty());
    ASSERT_EQ(kept.failures.size(), 1U);
    EXPECT_EQ(kept.failures[0].path, out / "eml0" / "b.bin");
    EXPECT_NE(kept.failures[0].reason.find("exists"), std::string::npos) << kept.failures[0].reason;
    EXPECT_EQ(test::readWholeFile(out / "eml0" / "b.bin"), "older copy");
}

// Rows are named by index, in any order; each saves what its own item says: a mail's row its
// extent to its .eml name and its first attachment, an attachment row that attachment.
TEST_F(SaveMailsTest, eachTickedRowSavesItsOwnItem) {
    struct Case {
        std::string name;
        std::vector<std::size_t> ticked;
        Written mails;
        Written attachments;
    };
    // Ticking 3, 1, 3 saves Carol once and b.bin once, without a failure for the repeat. The list
    // has rows 0 to 3, so 4 is the first index past it; like 99 it is passed over in silence.
    const std::vector<Case> cases = {
        {"a mail's row", {0}, {{0, out / "eml0.eml"}}, {{0, out / "eml0" / "a.txt"}}},
        {"rows out of order and twice",
         {3, 1, 3},
         {{3, out / "eml2.eml"}},
         {{1, out / "eml0" / "b.bin"}}},
        {"an index past the list names no row", {2, 4, 99}, {{2, out / "eml1.eml"}}, {}},
        {"nothing ticked", {}, {}, {}},
    };
    const std::string messageFile = test::readWholeFile(files.messages);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Existing files are kept by default, so an eml0.eml left by an earlier case would turn up
        // as a failure in a later one.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const SaveResult result = save(testCase.ticked);
        EXPECT_TRUE(result.failures.empty());
        EXPECT_EQ(written(result.mailFiles), testCase.mails);
        EXPECT_EQ(written(result.attachmentFiles), testCase.attachments);
        for (const SavedFile& file : result.mailFiles) {
            const MailItem& mail = run.results.mailOfRow(file.row);
            // The expected bytes are cut from the message file by the item's own extent, so this
            // check holds for any row without naming the mail.
            EXPECT_EQ(test::readWholeFile(file.path), messageFile.substr(mail.start, mail.size));
        }
        for (const SavedFile& file : result.attachmentFiles) {
            // The store keeps attachments under their plain names, so the last part of the saved
            // path finds the original.
            EXPECT_EQ(test::readWholeFile(file.path),
                      test::readWholeFile(files.attachments / file.path.filename()));
        }
    }
}

// The save needs nothing but the items: one made by hand, never listed, is written from its
// own extent to its own names.
TEST_F(SaveMailsTest, anItemMadeByHandIsSavedAsItSays) {
    MailItem cut;
    // The first mail is 500 bytes long, so the item covers bytes 505 to 514 of the message file,
    // which are bytes 5 to 14 of the second mail. It matches no listed message, so the right bytes
    // can only come from the item.
    cut.start = first.size() + 5;
    cut.size = 10;
    cut.number = 41;
    cut.attachments.push_back({"b.bin", 5000, {}});
    MailResults results;
    // The item goes into results of its own, where it is row 0; the fixture's rows play no part in
    // this save.
    results.add(cut);
    const SaveResult result =
        saveTickedRows(results, std::vector<std::size_t>{0}, {files.messages, out}, run.view);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(test::readWholeFile(out / "eml41.eml"), second.substr(5, 10));
    EXPECT_EQ(test::readWholeFile(out / "eml41" / "b.bin"), std::string(5000, 'b'));
    EXPECT_EQ(filesUnder(out), (std::vector<std::string>{"eml41", "eml41.eml", "eml41/b.bin"}));
}

// Rows are counted by the files they leave: an item that names one file on two rows (made
// elsewhere than the listing, which lists a file once) copies it once and counts it once.
TEST_F(SaveMailsTest, aFileNamedOnTwoRowsIsCopiedAndCountedOnce) {
    MailItem twice = run.mails()[0];
    // Three names make three rows, and a.txt stands on rows 0 and 2. The copy is reported for row
    // 0, the first to name it.
    twice.attachments = {{"a.txt", 12, {}}, {"b.bin", 5000, {}}, {"a.txt", 12, {}}};
    MailResults results;
    results.add(twice);
    // Each mode would show a second copy in its own way: Keep would fail on the file just written,
    // and Replace would write and count it again.
    for (const ExistingTarget existing : {ExistingTarget::Keep, ExistingTarget::Replace}) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const SaveResult result = saveTickedRows(results, std::vector<std::size_t>{0, 1, 2},
                                                 {files.messages, out, existing}, run.view);
        EXPECT_TRUE(result.failures.empty());
        EXPECT_EQ(written(result.attachmentFiles),
                  (Written{{0, out / "eml0" / "a.txt"}, {1, out / "eml0" / "b.bin"}}));
        EXPECT_EQ(filesUnder(out),
                  (std::vector<std::string>{"eml0", "eml0.eml", "eml0/a.txt", "eml0/b.bin"}));
        EXPECT_EQ(saveCompletionMessages(result).front(),
                  "2 Attachment(s) saved successfully     ");
    }
}

TEST_F(SaveMailsTest, aFailedCopyIsNotCountedAndTheSaveGoesOn) {
    // The listing is already done, so the row still names a.txt and only the copy can fail.
    // Alice's mail itself is still written.
    std::filesystem::remove(files.attachments / "a.txt");
    // A folder where the second mail's file should go: that mail cannot be written.
    std::filesystem::create_directories(out / "eml1.eml");
    const SaveResult result = save(run.allRows());
    // Alice and Carol are written, and b.bin is the one attachment left. Row 0 therefore shows up
    // both among the saved files and among the failures.
    EXPECT_EQ(result.mailFiles.size(), 2U);
    EXPECT_EQ(result.attachmentFiles.size(), 1U);
    ASSERT_EQ(result.failures.size(), 2U);
    EXPECT_EQ(result.failures[0].row, 0U);
    EXPECT_EQ(result.failures[1].row, 2U);
    // The eml1.eml in this list is the folder made above, not a saved mail.
    EXPECT_EQ(filesUnder(out),
              (std::vector<std::string>{"eml0", "eml0.eml", "eml0/b.bin", "eml1.eml", "eml2.eml"}))
        << "no half-written or temporary file is left";
}

TEST_F(SaveMailsTest, aLinkBelowTheOutputFolderIsRefusedAndTheSaveGoesOn) {
    // Placed after the listing, where the first mail's attachment folder goes.
    test::TempDir elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.path(), out / "eml0");
    const SaveResult result = save(run.allRows());
    // The .eml files lie directly in the output folder, so the link in place of eml0 does not
    // affect them.
    EXPECT_EQ(result.mailFiles.size(), 3U);
    EXPECT_TRUE(result.attachmentFiles.empty());
    // One failure for each of the two attachments. Both name the link itself as the path, not the
    // file that was to go below it.
    ASSERT_EQ(result.failures.size(), 2U);
    EXPECT_EQ(result.failures[0].path, out / "eml0");
    EXPECT_NE(result.failures[0].reason.find("is a link"), std::string::npos);
    // Shows that nothing was written through the link before it was refused.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// An item names its attachment by a plain name only; any other name would lead out of the
// store or out of the mail's folder and is refused.
TEST_F(SaveMailsTest, attachmentNamesThatLeadOutOfTheChosenFoldersAreRefused) {
    // From out/eml0, "../../a.txt" leads up past eml0 and out to this very file, so a name that
    // got through would change its text.
    test::writeWholeFile(temp / "a.txt", "outside");
    for (const std::string name : {"../a.txt", "/etc/passwd", "..", "sub/a.txt", "../../a.txt"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        MailItem hostile = run.mails()[0];
        // Only the first attachment is renamed and only row 0 is ticked, so exactly one failure is
        // expected; b.bin on row 1 is not asked for.
        hostile.attachments[0].name = name;
        MailResults results;
        results.add(hostile);
        const SaveResult result =
            saveTickedRows(results, std::vector<std::size_t>{0}, {files.messages, out}, run.view);
        ASSERT_EQ(result.failures.size(), 1U);
        EXPECT_EQ(result.failures[0].reason, "not a plain file name");
        EXPECT_TRUE(result.attachmentFiles.empty());
        EXPECT_EQ(test::readWholeFile(temp / "a.txt"), "outside");
        // A refused name must not leave an empty attachment folder behind either.
        EXPECT_FALSE(std::filesystem::exists(out / "eml0"));
    }
}

TEST_F(SaveMailsTest, aSecondRepairInTheSameProgramGoesOnNumbering) {
    // Declared outside the loop so that it outlives both runs. Each run has its own results but
    // takes its numbers from here, so the second starts at 3 instead of writing to eml0.eml again.
    MessageNumbers programNumbers;
    std::vector<std::string> names;
    for (int repair = 0; repair < 2; ++repair) {
        test::MailboxRun again(out, &programNumbers);
        ASSERT_EQ(again.read(files.index).outcome, MessageStoreOutcome::Completed);
        EXPECT_EQ(saveTickedRows(again.results, again.allRows(), {files.messages, out}, again.view)
                      .mailFiles.size(),
                  3U);
        for (const MailItem& mail : again.mails()) {
            names.push_back(again.results.emlPath(mail).filename().string());
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"eml0.eml", "eml1.eml", "eml2.eml", "eml3.eml",
                                               "eml4.eml", "eml5.eml"}));
    // Both runs read the same mailbox, so number 3 is the first mail once more.
    EXPECT_EQ(test::readWholeFile(out / "eml3.eml"), first);
}

// Forwards to a list and asks the run to stop once the save's progress reaches a mark.
class StopAtProgress final : public ForwardingRepairView {
public:
    StopAtProgress(RepairView& list, RunControl& control, int mark)
        : ForwardingRepairView(list), control(control), mark(mark) {}
    // The percentage is only compared with the mark and not passed on to the list. Every value
    // from the mark upwards asks for the stop again.
    void setProgress(int percent) override {
        if (percent >= mark) {
            control.requestStop();
        }
    }

private:
    RunControl& control;
    int mark;
};

TEST_F(SaveMailsTest, aStoppedSaveKeepsTheFilesItFinished) {
    RunControl control;
    StopAtProgress view(run.view, control, 50); // row 2 of 4
    // Rows 0 and 1 are done when progress reaches 2 of 4, or 50 percent. They leave one mail and
    // two attachments; Bob on row 2 is not begun.
    const SaveResult result =
        saveTickedRows(run.results, run.allRows(), {files.messages, out}, view, &control);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.mailFiles.size(), 1U);
    EXPECT_EQ(result.attachmentFiles.size(), 2U);
    EXPECT_EQ(filesUnder(out),
              (std::vector<std::string>{"eml0", "eml0.eml", "eml0/a.txt", "eml0/b.bin"}));
}

TEST(MailWriter, writesTheMessageBytesOrNothing) {
    test::TempDir temp;
    // 20 bytes, each different, so any wrong offset or length shows in the text that was written.
    const std::string bytes = "0123456789abcdefghij";
    test::writeWholeFile(temp / "m.imm", bytes);
    const std::optional<OutputFolder> folder = OutputFolder::open(temp.path());
    ASSERT_TRUE(folder);
    struct Case {
        std::string name;
        std::uint64_t start;
        std::uint64_t size;
        ExistingTarget existing;
        MailWriteOutcome outcome;
        std::string left; // old.eml afterwards
    };
    const std::string older = "an older file of the same name";
    // Start 2 and size 5 take bytes 2 to 6, "23456". From 15 only 5 of the 20 bytes are left, so a
    // size of 500 gives "fghij" too. Start 25 lies past the end: that still counts as written and
    // replaces the older file with an empty one.
    const std::vector<Case> cases = {
        {"inside", 2, 5, ExistingTarget::Replace, MailWriteOutcome::Written, "23456"},
        {"to the end", 15, 5, ExistingTarget::Replace, MailWriteOutcome::Written, "fghij"},
        {"past the end is cut at it", 15, 500, ExistingTarget::Replace, MailWriteOutcome::Written,
         "fghij"},
        {"start past the end", 25, 5, ExistingTarget::Replace, MailWriteOutcome::Written, ""},
        {"an earlier file is kept", 2, 5, ExistingTarget::Keep, MailWriteOutcome::DestinationFailed,
         older},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Put back before every case, so each one meets an older file and the result of one case
        // cannot pass for that of the next.
        test::writeWholeFile(temp / "old.eml", older);
        const MailWriteResult result = writeMailFile(temp / "m.imm", testCase.start, testCase.size,
                                                     *folder, "old.eml", testCase.existing);
        EXPECT_EQ(result.outcome, testCase.outcome);
        EXPECT_EQ(test::readWholeFile(temp / "old.eml"), testCase.left);
    }
    // No x.eml exists yet, so Keep has nothing to object to and the missing source is the only
    // cause left.
    const MailWriteResult absent =
        writeMailFile(temp / "absent.imm", 0, 5, *folder, "x.eml", ExistingTarget::Keep);
    EXPECT_EQ(absent.outcome, MailWriteOutcome::SourceUnreadable);
    EXPECT_NE(absent.reason.find("absent.imm"), std::string::npos) << absent.reason;
    // The source can be read here, so the failure comes from the target name, which points into a
    // folder that does not exist.
    EXPECT_EQ(
        writeMailFile(temp / "m.imm", 0, 5, *folder, "no/x.eml", ExistingTarget::Keep).outcome,
        MailWriteOutcome::DestinationFailed);
    // Runs after the failed calls as well as the successful ones. A leftover partial file would be
    // known by a name that starts with a dot.
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a partial file was left";
    }
}

} // namespace
} // namespace kelvane
