#include "platform/OutputFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(OutputFile, appearsOnlyWhenCommittedAndReplacesAnOlderFile) {
    test::TempDir folder;
    test::writeWholeFile(folder / "eml0.eml", "older");
    {
        auto file = OutputFile::create(folder / "eml0.eml");
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->write("new "));
        EXPECT_TRUE(file->write("mail"));
        EXPECT_EQ(test::readWholeFile(folder / "eml0.eml"), "older");
        EXPECT_TRUE(file->commit());
    }
    EXPECT_EQ(test::readWholeFile(folder / "eml0.eml"), "new mail");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(OutputFile, aDroppedFileLeavesNothing) {
    test::TempDir folder;
    {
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

} // namespace
} // namespace kelvane
