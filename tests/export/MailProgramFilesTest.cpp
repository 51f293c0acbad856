#include "export/MailProgramFiles.h"

#include "support/ExportStore.h"
#include "support/StoreMailbox.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* listing = "First Name : Ann \r\nEmail : ann@x \r\n"
                                "-----------------------------------\r\n";

std::string mail(const std::string& subject) {
    return "From: x@y\r\nSubject: " + subject + "\r\n\r\nbody\r\n";
}

// A repair saved into one folder twice: each save's export is complete on its own, and the
// first is kept as it was.
TEST(MailProgramFilesTest, aSavedFolderIsExportedBesideItAndASecondSaveGetsAFolderOfItsOwn) {
    test::TempDir home;
    const fs::path run = home / "run";
    fs::create_directories(run);
    test::writeWholeFile(run / "eml0.eml", mail("zero"));
    test::writeWholeFile(run / "eml1.eml", mail("one"));
    test::writeWholeFile(run / "KVAddBook.txt", listing);

    const MailProgramFiles first = writeMailProgramFiles(run);
    EXPECT_EQ(first.folder, run / "for-mail-programs");
    EXPECT_EQ(first.mailboxes, 1u);
    EXPECT_EQ(first.mails, 2u);
    EXPECT_EQ(first.addressBooks, 1u);
    EXPECT_TRUE(first.problems.empty()) << first.problems.front();
    const std::string firstMbox = test::readWholeFile(run / "for-mail-programs/mbox/run.mbox");

    test::writeWholeFile(run / "eml2.eml", mail("two"));
    const MailProgramFiles second = writeMailProgramFiles(run);
    EXPECT_EQ(second.folder, run / "for-mail-programs-2");
    EXPECT_EQ(second.mails, 3u);
    EXPECT_EQ(test::readWholeFile(run / "for-mail-programs/mbox/run.mbox"), firstMbox);
}

// A rescue's layout: its whole mails and its contact listings, never its damaged mails nor
// the store copies it recovered.
TEST(MailProgramFilesTest, aRescuesWholeMailsAndContactsAreExportedAndItsDamagedOnesAreNot) {
    test::TempDir home;
    const fs::path run = home / "run";
    fs::create_directories(run / "mails/carved/index-at-sector-7");
    fs::create_directories(run / "damaged/mails/carved/index-at-sector-9");
    fs::create_directories(run / "contacts/carved/at-4096");
    test::writeWholeFile(run / "mails/carved/index-at-sector-7/eml0.eml", mail("whole"));
    test::writeWholeFile(run / "damaged/mails/carved/index-at-sector-9/eml0.eml", mail("torn"));
    test::writeWholeFile(run / "contacts/carved/at-4096/KVAddBook.txt", listing);

    const MailProgramFiles written = writeMailProgramFiles(run, ResultsLayout::Rescue);
    EXPECT_EQ(written.folder, run / "for-mail-programs");
    EXPECT_EQ(written.mails, 1u);
    EXPECT_EQ(written.addressBooks, 1u);
    EXPECT_TRUE(written.problems.empty()) << written.problems.front();
    const auto exported = test::filesIn(run / "for-mail-programs", ".eml");
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_NE(exported.begin()->find("Subject: whole"), std::string::npos);
    EXPECT_EQ(test::filesIn(run / "for-mail-programs" / "address-books", ".vcf").size(), 1u);
}

// A rescue whose mails were all damaged has no "mails" folder: nothing of "damaged" nor of the
// store copies is taken for a mail program.
TEST(MailProgramFilesTest, aRescueWithOnlyDamagedMailsGivesNoMailsToAMailProgram) {
    test::TempDir home;
    const fs::path run = home / "run";
    fs::create_directories(run / "damaged/mails/carved/index-at-sector-9");
    fs::create_directories(run / "files/volume-1/Store");
    test::writeWholeFile(run / "damaged/mails/carved/index-at-sector-9/eml0.eml", mail("torn"));
    test::writeWholeFile(run / "files/volume-1/Store/eml0.eml", mail("copy"));

    const MailProgramFiles written = writeMailProgramFiles(run, ResultsLayout::Rescue);
    EXPECT_EQ(written.mails, 0u);
    EXPECT_EQ(written.mailboxes, 0u);
    EXPECT_TRUE(test::filesIn(run / "for-mail-programs", ".eml").empty());
}

// Three names of one 1 GiB file in one mail: each would weave it again, so all three are left
// out under the mail's limit, named among the problems, and the mail stays small.
TEST(MailProgramFilesTest, hardLinksToALargeFileAreLeftOutAndNamed) {
    test::TempDir home;
    const fs::path run = home / "run";
    fs::create_directories(run / "eml0");
    test::writeWholeFile(run / "eml0" / "big.bin", "");
    fs::resize_file(run / "eml0" / "big.bin", std::uint64_t{1} << 30); // sparse
    std::vector<std::pair<std::string, std::string>> parts;
    for (const std::string name : {"big.bin", "link-1.bin", "link-2.bin"}) {
        if (name != "big.bin") {
            fs::create_hard_link(run / "eml0" / "big.bin", run / "eml0" / name);
        }
        parts.emplace_back(test::attachmentHeader("application/octet-stream", name), name);
    }
    test::writeWholeFile(run / "eml0.eml", test::placeholderMail("links", parts));

    const MailProgramFiles written = writeMailProgramFiles(run);
    EXPECT_EQ(written.mails, 1u);
    const std::string eml = "2006-03-03 0805 Alice - links.eml: ";
    const std::string why = " (1 GiB) was left out because the mail would pass 256 MiB with it";
    EXPECT_EQ(written.problems,
              (std::vector<std::string>{"attachment left out: " + eml + "big.bin" + why,
                                        "attachment left out: " + eml + "link-1.bin" + why,
                                        "attachment left out: " + eml + "link-2.bin" + why}));
    const auto exported = test::filesIn(run / "for-mail-programs", ".eml");
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_LT(exported.begin()->size(), std::size_t{16} << 10);
    EXPECT_LT(fs::file_size(run / "for-mail-programs" / "mbox" / "run.mbox"),
              std::uintmax_t{16} << 10);
}

TEST(MailProgramFilesTest, aResultsFolderThatCannotBeOpenedIsNamedAndNothingIsCounted) {
    test::TempDir home;
    const MailProgramFiles written = writeMailProgramFiles(home / "missing");
    EXPECT_TRUE(written.folder.empty());
    EXPECT_EQ(written.mails, 0u);
    EXPECT_TRUE(written.failed);
    ASSERT_EQ(written.problems.size(), 1u);
    EXPECT_NE(written.problems.front().find("missing"), std::string::npos) << written.problems[0];
}

// A missing attachment is a problem to name, not a failure; a stop ends the export with what it
// completed and no half-written file.
TEST(MailProgramFilesTest, aStopEndsTheExportCleanlyAndOnlyFailuresCountAsFailed) {
    test::TempDir home;
    const fs::path run = home / "run";
    fs::create_directories(run / "mails/carved/index-at-sector-7");
    for (int i = 0; i < 3; ++i) {
        test::writeWholeFile(run / "mails/carved/index-at-sector-7" /
                                 ("eml" + std::to_string(i) + ".eml"),
                             mail(std::to_string(i)));
    }
    RunControl stopped;
    stopped.requestStop();
    const MailProgramFiles written = writeMailProgramFiles(run, ResultsLayout::Rescue, &stopped);
    EXPECT_TRUE(written.stopped);
    EXPECT_FALSE(written.failed);
    EXPECT_EQ(written.mails, 0u);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(run)) {
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }

    const MailProgramFiles whole = writeMailProgramFiles(run, ResultsLayout::Rescue);
    EXPECT_FALSE(whole.stopped);
    EXPECT_FALSE(whole.failed);
    EXPECT_EQ(whole.mails, 3u);
}

} // namespace
} // namespace kelvane
