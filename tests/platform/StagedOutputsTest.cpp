// Staged files stay in memory up to the budget and go to the folder on disk past it, while
// names are taken, refused and removed as in a folder on disk.
#include "platform/StagedOutputs.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

std::optional<OutputFolder> diskFolder(const test::TempDir& dir) {
    return OutputFolder::open(dir.path());
}

bool writeFile(const OutputFolder& folder, std::string_view name, std::string_view bytes,
               std::string* failure = nullptr, ExistingTarget existing = ExistingTarget::Keep) {
    std::optional<OutputFile> file = folder.createFile(name, failure, existing);
    if (!file) {
        return false;
    }
    // In two writes: the second may take the file past the budget.
    file->write(bytes.substr(0, bytes.size() / 2));
    file->write(bytes.substr(bytes.size() / 2));
    return file->commit(failure);
}

TEST(StagedOutputs, holdsFilesInMemoryUpToTheBudgetAndWritesTheRestToDisk) {
    test::TempDir dir;
    StagedOutputs staged(*diskFolder(dir), 100);
    const OutputFolder folder = staged.folder();
    EXPECT_EQ(folder.path(), dir.path());
    ASSERT_TRUE(writeFile(folder, "a.eml", std::string(60, 'a')));
    ASSERT_TRUE(writeFile(folder, "b.eml", std::string(60, 'b'))); // 120 > 100: to disk
    ASSERT_TRUE(writeFile(folder, "c.eml", std::string(40, 'c'))); // fits beside a

    ASSERT_NE(staged.held("a.eml"), nullptr);
    EXPECT_EQ(*staged.held("a.eml"), std::string(60, 'a'));
    EXPECT_EQ(staged.held("b.eml"), nullptr);
    EXPECT_EQ(test::readWholeFile(dir / "b.eml"), std::string(60, 'b'));
    ASSERT_NE(staged.held("c.eml"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.eml"));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.eml"));
    for (const char* name : {"a.eml", "b.eml", "c.eml"}) {
        EXPECT_TRUE(folder.holds(name)) << name;
    }

    // Removing frees memory for the next file and removes a file on disk.
    EXPECT_TRUE(staged.remove("a.eml"));
    EXPECT_TRUE(staged.remove("b.eml"));
    EXPECT_FALSE(folder.holds("a.eml"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b.eml"));
    ASSERT_TRUE(writeFile(folder, "d.eml", std::string(60, 'd')));
    EXPECT_NE(staged.held("d.eml"), nullptr);
    EXPECT_FALSE(staged.remove("missing.eml"));
}

TEST(StagedOutputs, refusesATakenNameWhereTheCallerKeepsWhatIsThereAndHoldsNoFolders) {
    test::TempDir dir;
    StagedOutputs staged(*diskFolder(dir), 100);
    const OutputFolder folder = staged.folder();
    ASSERT_TRUE(writeFile(folder, "a.eml", "first"));
    ASSERT_TRUE(writeFile(folder, "big.eml", std::string(200, 'x')));
    std::string failure;
    EXPECT_FALSE(writeFile(folder, "a.eml", "second", &failure));
    EXPECT_NE(failure.find("already exists"), std::string::npos) << failure;
    EXPECT_FALSE(writeFile(folder, "big.eml", "small", &failure));
    EXPECT_EQ(*staged.held("a.eml"), "first");
    // Replacing is allowed where asked, in memory or over the file on disk.
    EXPECT_TRUE(writeFile(folder, "a.eml", "second", nullptr, ExistingTarget::Replace));
    EXPECT_EQ(*staged.held("a.eml"), "second");
    EXPECT_TRUE(writeFile(folder, "big.eml", "small", nullptr, ExistingTarget::Replace));
    EXPECT_EQ(*staged.held("big.eml"), "small");
    EXPECT_FALSE(std::filesystem::exists(dir / "big.eml"));

    EXPECT_FALSE(folder.subfolder("sub", true, &failure).has_value());
    EXPECT_NE(failure.find("files only"), std::string::npos) << failure;
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));
}

} // namespace
} // namespace kelvane
