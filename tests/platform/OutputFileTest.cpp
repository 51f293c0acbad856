/*
 * Checks on real temporary folders how outputs are created, committed, refused and removed, and
 * which files may be read as input. An output is created, written and then committed: until the
 * commit the final name keeps what it held, and an output destroyed without one leaves nothing.
 * The folder tests put files, folders and links in the way, then look both at the answer and at
 * what lies outside the folder. Refusals come back as an empty or false result, with the reason in
 * a string the caller may pass. Each test builds its own folder, so they share no files.
 */
#include "platform/OutputFile.h"

#include "platform/OutputFolder.h"
#include "platform/ReadOnlyFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelvane {
namespace {

TEST(OutputFile, appearsOnlyWhenCommittedAndReplacesAnOlderFile) {
    test::TempDir folder;
    test::writeWholeFile(folder / "eml0.eml", "older");
    {
        // The inner scope destroys the output before the folder's entries are counted below.
        auto file = OutputFile::create(folder / "eml0.eml");
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->write("new "));
        EXPECT_TRUE(file->write("mail"));
        // Both writes are done by now, yet a reader of the final name must still see the old
        // bytes.
        EXPECT_EQ(test::readWholeFile(folder / "eml0.eml"), "older");
        EXPECT_TRUE(file->commit());
    }
    EXPECT_EQ(test::readWholeFile(folder / "eml0.eml"), "new mail");
    // A single entry shows that no temporary file stays behind next to the result.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(OutputFile, aDroppedFileLeavesNothing) {
    test::TempDir folder;
    {
        // Leaving this scope without a commit is the step under test: the destructor has to clean
        // up.
        auto file = OutputFile::create(folder / "KVAddBook0.txt");
        ASSERT_TRUE(file);
        file->write("half a listing");
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(OutputFile, cannotBeCreatedInAMissingFolder) {
    test::TempDir folder;
    EXPECT_FALSE(OutputFile::create(folder / "missing" / "x.eml"));
}

// Whatever already stands where an output would go, nothing outside the folder changes and the
// refusal names the path.
TEST(OutputFolder, neverWritesThroughALinkOrOverAFolder) {
    struct Row {
        const char* name;
        const char* layout; // what stands at "out/x" before the write
        bool writesFile;    // createFile("x") succeeds
        bool entersFolder;  // subfolder("x") succeeds
        // Looked for in the refusal of the subfolder; a refused file is checked for its path
        // instead.
        const char* reason;
    };
    const Row rows[] = {
        {"nothing there", "none", true, true, ""},
        {"a file", "file", true, false, "cannot open the folder"},
        {"a folder", "folder", false, true, "is a folder"},
        {"a link to a folder outside", "link", false, false, "is a link"},
        {"a dangling link", "dangling", false, false, "is a link"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir root;
        const auto out = root / "out";
        const auto elsewhere = root / "elsewhere";
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(elsewhere);
        const std::string layout = row.layout;
        // The same layout stands under two names because the file step changes the first. With
        // nothing there, "x" becomes a file, and asking for a folder of that name would then be
        // refused; "d" is still untouched.
        for (const char* name : {"x", "d"}) {
            if (layout == "file") {
                test::writeWholeFile(out / name, "kept");
            } else if (layout == "folder") {
                std::filesystem::create_directory(out / name);
            } else if (layout == "link") {
                std::filesystem::create_directory_symlink(elsewhere, out / name);
            } else if (layout == "dangling") {
                // The target does not exist, so a write that followed the link would create it,
                // which the last check of the loop would notice.
                std::filesystem::create_symlink(elsewhere / "new", out / name);
            }
        }
        const std::optional<OutputFolder> folder = OutputFolder::open(out);
        ASSERT_TRUE(folder);

        std::string failure;
        // A refusal may come at the create or at the commit; `written` becomes true only when both
        // succeed.
        std::optional<OutputFile> file = folder->createFile("x", &failure);
        bool written = false;
        if (file) {
            file->write("new");
            written = file->commit(&failure);
        }
        EXPECT_EQ(written, row.writesFile) << failure;
        if (!row.writesFile) {
            EXPECT_NE(failure.find((out / "x").string()), std::string::npos) << failure;
        }
        // Emptied so that a reason left by the file step cannot satisfy the check on the folder
        // step.
        failure.clear();
        const std::optional<OutputFolder> sub = folder->subfolder("d", true, &failure);
        EXPECT_EQ(sub.has_value(), row.entersFolder) << failure;
        if (sub) {
            std::optional<OutputFile> inner = sub->createFile("y");
            ASSERT_TRUE(inner);
            EXPECT_TRUE(inner->commit());
        } else {
            EXPECT_NE(failure.find(row.reason), std::string::npos) << failure;
        }
        // With the link layout, a file written through either name would turn up here.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "new"));
    }
}

TEST(OutputFolder, removesFilesEmptyFoldersAndLinksButNothingBehindALink) {
    test::TempDir scratch;
    std::filesystem::create_directories(scratch / "out" / "empty");
    std::filesystem::create_directories(scratch / "out" / "full");
    std::filesystem::create_directories(scratch / "kept");
    test::writeWholeFile(scratch / "out" / "full" / "a", "a");
    test::writeWholeFile(scratch / "out" / "file", "x");
    test::writeWholeFile(scratch / "kept" / "b", "b");
    std::filesystem::create_directory_symlink(scratch / "kept", scratch / "out" / "link");
    const std::optional<OutputFolder> out = OutputFolder::open(scratch / "out");
    ASSERT_TRUE(out);
    // One name of each kind that can be removed. The link points to a folder that is not empty, so
    // removing it must take away the link itself and not look at what it leads to.
    for (const char* name : {"file", "empty", "link"}) {
        std::string failure;
        EXPECT_TRUE(out->remove(name, &failure)) << name << ": " << failure;
        EXPECT_FALSE(out->holds(name)) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(scratch / "kept" / "b"));
    std::string failure;
    // A folder that still holds a file is refused, and the reason names its full path.
    EXPECT_FALSE(out->remove("full", &failure));
    EXPECT_NE(failure.find(scratch / "out" / "full"), std::string::npos) << failure;
    // This name leads out of the folder to an existing one, so a refusal is the only thing that
    // keeps it from being reached.
    EXPECT_FALSE(out->remove("../kept", &failure));
    EXPECT_TRUE(std::filesystem::exists(scratch / "kept" / "b"));
}

TEST(OutputFile, keepsAnExistingFileWhenAskedTo) {
    test::TempDir folder;
    test::writeWholeFile(folder / "eml0.eml", "earlier result");
    std::string failure;
    // With nothing passed but the rule to keep, the taken name is refused at the create, before
    // any bytes are written.
    EXPECT_FALSE(OutputFile::create(folder / "eml0.eml", &failure, ExistingTarget::Keep));
    EXPECT_NE(failure.find("already exists"), std::string::npos);
    // Taken between the create and the commit: the commit still keeps it.
    auto file = OutputFile::create(folder / "eml1.eml", &failure, ExistingTarget::Keep);
    ASSERT_TRUE(file);
    test::writeWholeFile(folder / "eml1.eml", "written meanwhile");
    file->write("late");
    EXPECT_FALSE(file->commit(&failure));
    EXPECT_EQ(test::readWholeFile(folder / "eml0.eml"), "earlier result");
    EXPECT_EQ(test::readWholeFile(folder / "eml1.eml"), "written meanwhile");
    // The refused output is still in scope here, so the count of two shows that a failed commit
    // leaves no extra entry even before the destructor runs.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2);
}

// The temporary name does not grow with the final one, and files get the user's umask.
TEST(OutputFile, takesTheLongestNameAndTheUsersUmask) {
    test::TempDir folder;
    // 255 bytes is the usual limit for one file name on Linux, so a temporary name made by adding
    // to the final one would be too long to create.
    const std::string longest(255, 'n');
    // The umask belongs to the whole process, so it is put back right after the create, before an
    // assertion can leave the test. The permissions must therefore be settled at the create: 0666
    // without the bits of 027 gives 0640.
    const mode_t before = ::umask(027);
    auto file = OutputFile::create(folder / longest);
    ::umask(before);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->commit());
    struct stat status {};
    ASSERT_EQ(::stat((folder / longest).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640U);
}

TEST(ReadOnlyFile, refusesWhatIsNoRegularFileWithoutWaiting) {
    test::TempDir folder;
    test::writeWholeFile(folder / "Inbox.imm", "mail");
    std::filesystem::create_directory(folder / "Folder.imm");
    // Nothing writes to this pipe, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "Fifo.imm").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "Inbox.imm", folder / "Link.imm");
    struct Row {
        const char* name;
        LinkRule links;
        const char* problem; // empty: readable
    };
    // Link.imm appears twice to show that the rule decides: followed, it counts as the regular
    // file it points to; refused, it is reported as a link.
    for (const Row& row :
         {Row{"Inbox.imm", LinkRule::Refuse, ""},
          Row{"Folder.imm", LinkRule::Follow, "is a directory"},
          Row{"Fifo.imm", LinkRule::Follow, "is not a regular file"},
          Row{"Link.imm", LinkRule::Follow, ""}, Row{"Link.imm", LinkRule::Refuse, "is a link"},
          Row{"Missing.imm", LinkRule::Follow, "No such file or directory"}}) {
        SCOPED_TRACE(row.name);
        const std::optional<std::string> problem = regularFileProblem(folder / row.name, row.links);
        EXPECT_NE(problem.value_or("").find(row.problem), std::string::npos);
        // The search above finds an empty text in any string, so this line is what tells a
        // readable file from a refused one.
        EXPECT_EQ(problem.has_value(), *row.problem != '\0');
    }
}

} // namespace
} // namespace kelvane
