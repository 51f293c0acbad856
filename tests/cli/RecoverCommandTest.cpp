/*
 * Runs the built command-line program on small disk images and checks what a user would see of
 * `recover`: the exit status, both output streams, the recovered files byte for byte, and the
 * report. Each test starts from an image holding one address book, and may write another image to
 * the same path before it starts the program. The report's path is read back from the registry
 * file the program was given, so that file is opened once the run has ended. In these tests exit 2
 * goes with a request refused as wrong, and exit 1 with a run that could not be done or did not
 * finish.
 */
#include "disk/PartitionImage.h"
#include "job/SettingsStore.h"
#include "job/Sha256.h"
#include "platform/SqliteRegistry.h"
#include "support/AddressBookBytes.h"
#include "support/MailImageBuilder.h"
#include "support/RangeRuleCases.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace kelvane {
namespace {

// The image's book and the expected listing are both made from this contact, so a changed field
// changes both sides of the comparison.
const test::Contact carol = {{1, "Carol"}, {5, "carol@example.net"}, {10, "Leeds"}};

// Gives each test its own folder with the image, the registry and the output in it. The program is
// run as a separate process, so the tests learn of its work only through its output and the files
// it leaves.
class RecoverCommandTest : public testing::Test {
protected:
    RecoverCommandTest() {
        std::string image(2000 * 512, '\0');
        // Replacing up to `npos` drops everything after sector 700, leaving the string at 358400
        // bytes plus the book. The resize below brings back the full 2000 sectors with zeros
        // behind the book.
        image.replace(700 * 512, std::string::npos, test::addressBookBytes({carol}));
        image.resize(2000 * 512);
        test::writeWholeFile(imagePath, image);
        imageBytes = image;
    }

    std::vector<std::string> withCommon(std::vector<std::string> arguments) {
        // The common options go before the command word. The image is named by its path alone, so
        // a test that rewrites that file changes what the next run searches.
        arguments.insert(arguments.begin(), {"--registry", (home / "registry.sqlite").string(),
                                             "--image", imagePath.string()});
        return arguments;
    }
    // HOME points into the test's folder and XDG_DATA_HOME is empty. The first test relies on this
    // when it expects the report under `.local/share/kelvane`.
    std::map<std::string, std::string> environment() {
        return {{"HOME", home.path().string()}, {"XDG_DATA_HOME", ""}, {"KELVANE_IMAGES", ""}};
    }
    test::ProgramResult kelvane(std::vector<std::string> arguments) {
        return test::runProgram(KELVANE_CLI_PATH, withCommon(std::move(arguments)), environment());
    }
    // Opens the same registry file that the program was given through --registry. "RPTFile" holds
    // the path of the last run's report, so this must be read after the run in question and before
    // the next one.
    std::string settingsValue(std::string_view name) {
        SqliteRegistry registry(home / "registry.sqlite");
        return SettingsStore(registry).readProductSetting(name);
    }

    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order they are declared.
    test::TempDir home;
    std::filesystem::path imagePath = home / "disk.img";
    std::filesystem::path out = home / "out" / "contacts";
    std::string imageBytes;
};

TEST_F(RecoverCommandTest, recoversContactsIntoTheOutputFolderAndReports) {
    const test::ProgramResult result =
        kelvane({"--json", "recover", "contacts", "--out", out.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string listing = (out / "KVAddBook0.txt").string();
    const std::string report = settingsValue("RPTFile");
    const std::string listed = test::rawListingOf({carol});
    // The whole output is compared, so a new field, a changed order or a stray line fails here.
    // The offset is counted in bytes from the start of the disk: 700 * 512 = 358400.
    EXPECT_EQ(result.out, "{\"filesRecovered\": 1, \"outputFolder\": \"" + out.string() +
                              "\", \"files\": [{\"name\": \"KVAddBook0.txt\", \"byteOffset\": " +
                              std::to_string(700 * 512) +
                              ", \"bytes\": " + std::to_string(listed.size()) + ", \"sha256\": \"" +
                              sha256Hex(listed) +
                              "\", \"unreadableSectors\": []}], \"report\": \"" + report + "\"}\n");
    EXPECT_EQ(test::readWholeFile(listing), test::rawListingOf({carol}));
    EXPECT_TRUE(report.ends_with("/.local/share/kelvane/1.txt")) << report;
    const std::string entry = test::readWholeFile(report);
    EXPECT_NE(entry.find("Disk Selected : Disk0\r\nPartition  : Complete Disk\r\n"
                         "Mode Selected : Recover and Repair Address Book\r\n"
                         "Sectors Searched : 0 to 1700\r\nTotal File(s) Recovered : 1\r\n"),
              std::string::npos)
        << entry;
    // Nothing was written anywhere but the output folder, and the image is untouched.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(test::readWholeFile(imagePath), imageBytes);
}

// A second run into the same folder would write the same names: it is refused before anything
// is searched, unless --overwrite says to replace them.
TEST_F(RecoverCommandTest, anEarlierRunsFilesAreNotReplacedUnasked) {
    ASSERT_EQ(kelvane({"recover", "contacts", "--out", out.string()}).exitStatus, 0);
    // A second run over the same image would write the same bytes again, so a replaced file would
    // look like a kept one. The marker text tells the two apart.
    test::writeWholeFile(out / "KVAddBook0.txt", "kept");
    const test::ProgramResult again = kelvane({"recover", "contacts", "--out", out.string()});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_NE(again.err.find((out / "KVAddBook0.txt").string() + " is there from an earlier run"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(test::readWholeFile(out / "KVAddBook0.txt"), "kept");
    // Mails do not clash with contact listings.
    EXPECT_EQ(kelvane({"recover", "mail", "--out", out.string()}).exitStatus, 0);
    const test::ProgramResult replaced =
        kelvane({"recover", "contacts", "--overwrite", "--out", out.string()});
    EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
    EXPECT_EQ(test::readWholeFile(out / "KVAddBook0.txt"), test::rawListingOf({carol}));
}

TEST_F(RecoverCommandTest, recoversMailsByteExactAndListsThem) {
    std::vector<std::string> messages;
    for (int i = 0; i < 4; ++i) {
        // The bodies are 200, 900, 1600 and 2300 bytes long, so most of these mails do not begin
        // or end on a sector boundary.
        messages.push_back(
            test::makeMessage(i, {.bodyBytes = 200U + 700U * static_cast<std::size_t>(i)}));
    }
    test::MailImageBuilder builder(3000);
    builder.putIndex(100, test::recordsFor(messages));
    builder.putMessages(1200 * 512, messages);
    const std::vector<std::byte>& bytes = builder.disk().data();
    // Takes the place of the fixture's address book image, at the path the `kelvane` helper
    // passes.
    test::writeWholeFile(
        imagePath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    const auto mails = home / "mails";
    const test::ProgramResult result =
        kelvane({"--json", "recover", "mail", "--out", mails.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::string files;
    // The messages lie back to back from byte 614400, so each expected offset is the one before
    // plus that message's size, with no rounding up to a sector.
    std::uint64_t offset = 1200 * 512;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "eml" + std::to_string(i) + ".eml";
        const std::string& message = messages[static_cast<std::size_t>(i)];
        EXPECT_EQ(test::readWholeFile(mails / name), message) << i;
        files += std::string(i == 0 ? "" : ", ") + "{\"name\": \"" + name +
                 "\", \"byteOffset\": " + std::to_string(offset) +
                 ", \"bytes\": " + std::to_string(message.size()) + ", \"sha256\": \"" +
                 sha256Hex(message) + "\", \"unreadableSectors\": []}";
        offset += message.size();
    }
    EXPECT_EQ(result.out, "{\"filesRecovered\": 4, \"outputFolder\": \"" + mails.string() +
                              "\", \"files\": [" + files + "], \"report\": \"" +
                              settingsValue("RPTFile") + "\"}\n");
    // The report names only the last file, which for four mails numbered from 0 is eml3.eml.
    EXPECT_NE(test::readWholeFile(settingsValue("RPTFile"))
                  .find("Total File(s) Recovered : 4\r\nLast File Recovered : " +
                        (mails / "eml3.eml").string() + "\r\n"),
              std::string::npos);
}

TEST_F(RecoverCommandTest, aNarrowedRangeMissesABookOutsideIt) {
    // The book begins at sector 700, before the range's start at 800. Finding nothing is still a
    // successful run: exit 0 with a count of zero.
    const test::ProgramResult result =
        kelvane({"recover", "contacts", "--start", "800", "--end", "2000", "--out", out.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Contact listings written: 0\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out / "KVAddBook0.txt"));
}

TEST_F(RecoverCommandTest, searchesOnePartitionAndNamesItInTheReport) {
    // The fixture's image is kept and only gains a partition table in sector 0, so the book at
    // sector 700 falls inside the partition.
    test::MemoryDisk disk(std::vector<std::byte>(
        reinterpret_cast<const std::byte*>(imageBytes.data()),
        reinterpret_cast<const std::byte*>(imageBytes.data() + imageBytes.size())));
    test::putSignature(disk, 0);
    test::putEntry(disk, 0, 0, 0x0B, 600, 1200); // FAT32, sectors 600 to 1799
    test::writeWholeFile(
        imagePath,
        std::string_view(reinterpret_cast<const char*>(disk.data().data()), disk.data().size()));
    const test::ProgramResult found =
        kelvane({"recover", "contacts", "--partition", "1", "--out", out.string()});
    ASSERT_EQ(found.exitStatus, 0) << found.err;
    EXPECT_EQ(test::readWholeFile(out / "KVAddBook0.txt"), test::rawListingOf({carol}));
    EXPECT_NE(test::readWholeFile(settingsValue("RPTFile"))
                  .find("Partition  : Partition - 1 ( FAT32 )\r\nMode Selected : Recover and "
                        "Repair Address Book\r\nSectors Searched : 600 to "),
              std::string::npos);

    // A partition number that the table does not hold is refused with exit 2, as is --partition
    // given together with --start, since both would set the range.
    const test::ProgramResult missing =
        kelvane({"recover", "contacts", "--partition", "2", "--out", out.string()});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_NE(missing.err.find("disk 0 has no partition 2"), std::string::npos) << missing.err;
    const test::ProgramResult both =
        kelvane({"recover", "contacts", "--partition", "1", "--start", "5", "--out", out.string()});
    EXPECT_EQ(both.exitStatus, 2);
}

// A partition whose table entry runs far past the disk is searched up to the disk's end, and
// the note says so.
TEST_F(RecoverCommandTest, aPartitionPastTheDiskEndIsClippedWithANote) {
    test::MemoryDisk disk(std::vector<std::byte>(
        reinterpret_cast<const std::byte*>(imageBytes.data()),
        reinterpret_cast<const std::byte*>(imageBytes.data() + imageBytes.size())));
    test::putSignature(disk, 0);
    // The entry ends at sector 4000000600, which still fits in 32 bits, so the end is past the
    // disk without the sum wrapping around.
    test::putEntry(disk, 0, 0, 0x0B, 600, 4000000000U); // FAT32, far past the 2000 sectors
    test::writeWholeFile(
        imagePath,
        std::string_view(reinterpret_cast<const char*>(disk.data().data()), disk.data().size()));
    ASSERT_EQ(kelvane({"setup", "--install-folder", (home / "install").string()}).exitStatus, 0);
    const test::ProgramResult listed = kelvane({"partitions"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    EXPECT_NE(listed.err.find("Partition - 1 ( FAT32 ) ends past the end of the disk"),
              std::string::npos)
        << listed.err;
    const test::ProgramResult found =
        kelvane({"recover", "contacts", "--partition", "1", "--out", out.string()});
    ASSERT_EQ(found.exitStatus, 0) << found.err;
    // The note goes to the error stream and the run still succeeds. The range shown ends at 2000,
    // the image's sector count, and not at the end the table gives.
    EXPECT_NE(found.err.find("ends past the end of the disk"), std::string::npos) << found.err;
    EXPECT_NE(found.err.find("searching sectors 600 to 2000"), std::string::npos) << found.err;
    EXPECT_EQ(test::readWholeFile(out / "KVAddBook0.txt"), test::rawListingOf({carol}));
}

TEST_F(RecoverCommandTest, refusesBadRangesAndMissingDisks) {
    struct Row {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const std::string outText = out.string();
    // The expected message is a fragment of the error text. The first two rows are faults in the
    // command line and exit with 2; the third is well formed but names a disk that is not there,
    // and exits with 1.
    const Row rows[] = {
        {{"recover", "contacts"}, 2, "--out"},
        {{"recover", "contacts", "--disk", "26", "--out", outText}, 2, "--disk"},
        {{"recover", "contacts", "--disk", "1", "--out", outText}, 1, "disk 1 is not present"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const test::ProgramResult result = kelvane(row.arguments);
        EXPECT_EQ(result.exitStatus, row.status);
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        // One newline means the refusal is a single line, with no usage text after it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // A refused command must not leave even an empty output folder behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The rule the wizard's partition step applies, with its words; refused ranges search nothing.
TEST_F(RecoverCommandTest, judgesRangesLikeThePartitionStep) {
    // The shared cases are written for a disk of this many sectors, so the image has to have
    // exactly that size for their limits to apply.
    std::filesystem::resize_file(imagePath, test::rangeRuleDiskSectors * 512);
    for (const test::RangeRuleCase& row : test::rangeRuleCases) {
        SCOPED_TRACE(row.name);
        // Clears what an accepted row may have left, so that the check for a missing folder speaks
        // of the current row alone.
        std::filesystem::remove_all(out);
        const test::ProgramResult result =
            kelvane({"recover", "mail", "--start", std::to_string(row.firstSector), "--end",
                     std::to_string(row.limitSector), "--out", out.string()});
        // An empty reason marks a range that is accepted; for the others the reason is the full
        // error text after the program's name.
        if (row.reason.empty()) {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            continue;
        }
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.err, "kelvane: " + std::string(row.reason) + "\n");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Ctrl-C, a termination request and a closed terminal all end a run the same way.
TEST_F(RecoverCommandTest, anyStopSignalStopsCleanlyAndStillReports) {
    // A large sparse image keeps the search busy long enough to be interrupted.
    const auto big = home / "big.img";
    // The inserted 512 zeros put the book at sector 1, so its listing is written early and the
    // rest of the image is left to search.
    test::writeWholeFile(big, test::addressBookBytes({carol}).insert(0, 512, '\0'));
    // 64 GiB. The shift is done in `uintmax_t` because 64 << 30 does not fit in a 32-bit int.
    std::filesystem::resize_file(big, std::uintmax_t{64} << 30);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Without this the listing of the signal before would end the wait at once, and the run
        // would be refused because that file is already there.
        std::filesystem::remove_all(out);
        // Started directly and not through `kelvane`, which returns only when the program has
        // ended and would leave no moment to send a signal.
        test::RunningProgram running(KELVANE_CLI_PATH,
                                     {"--registry", (home / "registry.sqlite").string(), "--image",
                                      big.string(), "recover", "contacts", "--out", out.string()},
                                     environment());
        // Wait until the first listing is complete, then stop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The wait is bounded: if no listing appears in 30 seconds the signal is sent all the
        // same, and the checks below fail instead of the test hanging.
        while (!std::filesystem::exists(out / "KVAddBook0.txt") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(running.pid(), signal);
        const test::ProgramResult result = running.wait();
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find("kelvane: stopped: 1 file(s) written before the stop are kept"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(test::readWholeFile(out / "KVAddBook0.txt"), test::rawListingOf({carol}));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                                std::filesystem::directory_iterator()),
                  1); // no hidden partial file beside it
        EXPECT_NE(
            test::readWholeFile(settingsValue("RPTFile")).find("Total File(s) Recovered : 1\r\n"),
            std::string::npos);
    }
}

// A mailbox of three mails, the second 40 000 bytes long, as the image.
std::vector<std::string> writeThreeMailImage(const std::filesystem::path& imagePath) {
    std::vector<std::string> messages;
    for (int i = 0; i < 3; ++i) {
        // The second body alone is larger than the 32768 bytes that the file size limit below
        // allows, while the other two mails fit well within it. Changing these sizes can undo that
        // case.
        messages.push_back(test::makeMessage(i, {.bodyBytes = i == 1 ? 40000U : 300U}));
    }
    test::MailImageBuilder builder(3000);
    builder.putIndex(100, test::recordsFor(messages));
    builder.putMessages(1200 * 512, messages);
    const std::vector<std::byte>& bytes = builder.disk().data();
    test::writeWholeFile(
        imagePath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return messages;
}

// An output that cannot be written ends the run with exit 1, naming the file, the system's
// reason and the files written before it; those stay, and the report counts only them.
TEST_F(RecoverCommandTest, anOutputThatCannotBeWrittenEndsTheRunWithItsReason) {
    const std::vector<std::string> messages = writeThreeMailImage(imagePath);
    // One way for an output to fail. `prepare` sets up the folder before the run, `failedName` is
    // the file the error must name, and `written` is how many mails are complete by then; it is
    // also the count that the error, the summary and the report must give.
    struct Row {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        std::vector<std::string> extra; // arguments before the command's
        std::string shellLimit;         // run through sh with this ulimit -f (512-byte blocks)
        const char* failedName;
        const char* reason;
        int written;
    };
    const Row rows[] = {
        {"a read-only output folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::create_directories(folder);
             std::filesystem::permissions(folder, std::filesystem::perms(0555));
         },
         {},
         "",
         "eml0.eml",
         "Permission denied",
         0},
        {"a folder holding the second mail's name",
         [](const std::filesystem::path& folder) {
             // A folder under the mail's own name cannot be replaced by a file. The row passes
             // --overwrite because a name already present would otherwise have the run refused
             // before it searches.
             std::filesystem::create_directories(folder / "eml1.eml");
         },
         {"--overwrite"},
         "",
         "eml1.eml",
         "is a folder",
         1},
        // The file size limit makes writes fail as they do on a full disk: the first mail fits,
        // the second does not.
        {"a write that fails partway, as on a full disk",
         [](const std::filesystem::path& folder) { std::filesystem::create_directories(folder); },
         {},
         "64",
         "eml1.eml",
         "File too large",
         1},
    };
    int rowNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row is recognised by the words "read-only" in its name, so renaming it would also
        // switch off this skip.
        if (std::string_view(row.name).find("read-only") != std::string_view::npos &&
            ::geteuid() == 0) {
            continue; // the superuser writes into a read-only folder all the same
        }
        const std::filesystem::path folder = home / ("failing" + std::to_string(rowNumber++));
        row.prepare(folder);
        std::vector<std::string> arguments = {"recover", "mail", "--out", folder.string()};
        // The extra arguments go after the two command words: "recover", "mail", "--overwrite",
        // "--out" and the folder.
        arguments.insert(arguments.begin() + 2, row.extra.begin(), row.extra.end());
        test::ProgramResult result;
        if (row.shellLimit.empty()) {
            result = kelvane(arguments);
        } else {
            // A write past the limit raises SIGXFSZ, which by default kills the process. The empty
            // trap has it ignored, and that carries over through exec, so the write returns an
            // error the program can report. The shell takes the first argument after the script as
            // $0, which is the program, and the rest as "$@". The limit of 64 blocks is 64 * 512 =
            // 32768 bytes and holds for every file the program writes, the report included.
            std::vector<std::string> shell = {
                "-c", "trap '' XFSZ; ulimit -f " + row.shellLimit + "; exec \"$0\" \"$@\"",
                KELVANE_CLI_PATH};
            const std::vector<std::string> all = withCommon(arguments);
            shell.insert(shell.end(), all.begin(), all.end());
            result = test::runProgram("/bin/sh", shell, environment());
        }
        // Entries can be removed only from a writable folder, so the read-only one is opened again
        // before the checks, which may leave the test early.
        std::filesystem::permissions(folder, std::filesystem::perms(0755));

        EXPECT_EQ(result.exitStatus, 1);
        const std::string failed = (folder / row.failedName).string();
        EXPECT_NE(result.err.find("kelvane: " + failed + " could not be written ("),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(row.reason), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(std::to_string(row.written) + " file(s) written before it"),
                  std::string::npos)
            << result.err;
        // The summary is still printed after a failure, with the count of complete mails.
        EXPECT_NE(result.out.find("Mails written: " + std::to_string(row.written) + "\n"),
                  std::string::npos)
            << result.out;
        for (int n = 0; n < row.written; ++n) {
            EXPECT_EQ(test::readWholeFile(folder / ("eml" + std::to_string(n) + ".eml")),
                      messages[static_cast<std::size_t>(n)]);
        }
        // The run ends at the first output that fails and does not go on to the third mail, small
        // as it is.
        EXPECT_FALSE(std::filesystem::exists(folder / "eml2.eml"));
        EXPECT_NE(test::readWholeFile(settingsValue("RPTFile"))
                      .find("Total File(s) Recovered : " + std::to_string(row.written) + "\r\n"),
                  std::string::npos);
    }

    // A contact listing that cannot be written is not counted.
    std::filesystem::create_directories(out / "KVAddBook0.txt");
    // The mail image has taken the fixture's place by now, so the address book image is built
    // again in the same way.
    std::string contactsImage(2000 * 512, '\0');
    contactsImage.replace(700 * 512, std::string::npos, test::addressBookBytes({carol}));
    contactsImage.resize(2000 * 512);
    test::writeWholeFile(imagePath, contactsImage);
    const test::ProgramResult contacts =
        kelvane({"recover", "contacts", "--overwrite", "--out", out.string()});
    EXPECT_EQ(contacts.exitStatus, 1);
    EXPECT_NE(contacts.err.find((out / "KVAddBook0.txt").string() + " could not be written"),
              std::string::npos)
        << contacts.err;
    EXPECT_NE(contacts.out.find("Contact listings written: 0\n"), std::string::npos)
        << contacts.out;
    EXPECT_NE(test::readWholeFile(settingsValue("RPTFile")).find("Total File(s) Recovered : 0\r\n"),
              std::string::npos);
}

// An image cut short inside a mail: the sector it ends in cannot be read whole and those past
// it not at all, so they are written as zeros and named, in the summary and in --json, beside
// the checksum of what was written.
TEST_F(RecoverCommandTest, namesTheUnreadableSectorsAMailHolds) {
    // Places three mails so that the last one crosses the start of sector 3000, then cuts the file
    // 100 bytes into that sector.
    std::vector<std::string> messages;
    for (int i = 0; i < 3; ++i) {
        messages.push_back(test::makeMessage(i, {.bodyBytes = 1500}));
    }
    test::MailImageBuilder builder(3000);
    builder.putIndex(100, test::recordsFor(messages));
    // The first message begins a sector; the last runs past sector 3000's start.
    const std::uint64_t dataOffset =
        (3000 * 512 - messages[0].size() - messages[1].size() - 200) / 512 * 512;
    // Rounding down moves the mails back by at most 511 bytes, so the last one starts between 200
    // and 711 bytes before sector 3000, and the two before it are wholly readable.
    const std::uint64_t lastStart = dataOffset + messages[0].size() + messages[1].size();
    builder.putMessages(dataOffset, messages);
    const std::vector<std::byte>& bytes = builder.disk().data();
    test::writeWholeFile(imagePath, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                     3000 * 512 + 100)); // sector 3000 is partial

    const auto mails = home / "mails";
    const test::ProgramResult listed =
        kelvane({"--json", "recover", "mail", "--out", mails.string()});
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    std::string damaged = messages[2];
    // The 100 bytes of sector 3000 that the file does hold are not counted: a sector that cannot
    // be read whole is written as zeros throughout. The mail keeps its full length.
    const std::size_t readable = 3000 * 512 - lastStart;
    damaged.replace(readable, std::string::npos, damaged.size() - readable, '\0');
    EXPECT_EQ(test::readWholeFile(mails / "eml2.eml"), damaged);
    EXPECT_NE(listed.out.find("{\"name\": \"eml1.eml\", \"byteOffset\": " +
                              std::to_string(dataOffset + messages[0].size()) + ", \"bytes\": " +
                              std::to_string(messages[1].size()) + ", \"sha256\": \"" +
                              sha256Hex(messages[1]) + "\", \"unreadableSectors\": []}"),
              std::string::npos)
        << listed.out;
    // Sectors are numbered from the start of the disk, not of the mail. Three are named only while
    // 1025 to 1536 bytes of the mail lie past the start of sector 3000, so another body size or
    // longer headers can change this list.
    EXPECT_NE(listed.out.find("\"sha256\": \"" + sha256Hex(damaged) +
                              "\", \"unreadableSectors\": [3000, 3001, 3002]}"),
              std::string::npos)
        << listed.out;

    const test::ProgramResult summary =
        kelvane({"recover", "mail", "--overwrite", "--out", mails.string()});
    ASSERT_EQ(summary.exitStatus, 0) << summary.err;
    // The leading newline makes sure that the notice begins a line of its own.
    EXPECT_NE(summary.out.find("\neml2.eml holds zeros for unreadable sectors: 3000, 3001, 3002\n"),
              std::string::npos)
        << summary.out;
    EXPECT_EQ(summary.out.find("eml1.eml holds"), std::string::npos) << summary.out;
}

// The report names the output folder's files by absolute paths, whatever --out was.
TEST_F(RecoverCommandTest, theReportNamesFilesByAbsolutePathsForARelativeOut) {
    writeThreeMailImage(imagePath);
    const std::filesystem::path folder = home / "relative";
    const std::filesystem::path relative =
        std::filesystem::relative(folder, std::filesystem::current_path());
    // The test would prove nothing with an absolute path, so this has to hold before the program
    // is run.
    ASSERT_TRUE(relative.is_relative()) << relative;
    const test::ProgramResult result = kelvane({"recover", "mail", "--out", relative.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Joined but not normalised: any ".." stays in the expected text. From /build/tests, a folder
    // /tmp/x/relative is expected as /build/tests/../../tmp/x/relative, so comparing with `folder`
    // itself would fail.
    const std::string absolute = (std::filesystem::current_path() / relative / "eml2.eml").string();
    EXPECT_NE(test::readWholeFile(settingsValue("RPTFile"))
                  .find("Last File Recovered : " + absolute + "\r\n"),
              std::string::npos)
        << test::readWholeFile(settingsValue("RPTFile"));
    EXPECT_NE(
        result.out.find("Output folder: " + (std::filesystem::current_path() / relative).string()),
        std::string::npos)
        << result.out;
}

} // namespace
} // namespace kelvane
