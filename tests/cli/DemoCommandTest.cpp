#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(DemoCommand, buildsTheSampleAndRecoversItsMailsAndContactsIntoTheFolder) {
    test::TempDir home;
    const std::filesystem::path out = home / "demo";
    const std::map<std::string, std::string> environment = {
        {"HOME", home.path().string()}, {"XDG_DATA_HOME", ""}, {"KELVANE_IMAGES", ""}};
    const test::ProgramResult result = test::runProgram(
        KELVANE_CLI_PATH,
        {"--registry", (home / "registry.sqlite").string(), "demo", "--out", out.string()},
        environment);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("Mails recovered: 5 in " + (out / "mails").string()),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Contact listings recovered: 1 in " + (out / "contacts").string()),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(std::filesystem::exists(out / "mails" / "eml4.eml"));
    EXPECT_TRUE(std::filesystem::exists(out / "contacts" / "KVAddBook0.txt"));
}

} // namespace
} // namespace kelvane
