// Outputs nested past the system's path limit (a store's folders 41 deep under names of 120
// bytes) are written level by level; opening them again by their whole path must work too:
// read back, opened as a folder to take or remove outputs. Past the limit no level is
// followed through a link, as the writer follows none below the chosen folder.
#include "platform/OutputFolder.h"
#include "platform/ReadOnlyFile.h"
#include "support/TempDir.h"

#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvane {
namespace {

namespace fs = std::filesystem;

constexpr int deepLevels = 41;
const std::string mailBytes = "Subject: deep\r\n\r\nbody\r\n";

std::string levelName(int level) {
    return "level " + std::to_string(level) + " " + std::string(110, 'x');
}

// Opens `path`'s folder levels one by one under `root` with the system's own calls, as a
// test's hands; the path itself is never handed over whole.
class DeepTree {
public:
    explicit DeepTree(const fs::path& root)
        : fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~DeepTree() { ::close(fd); }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    void enter(const std::string& name) {
        ::mkdirat(fd, name.c_str(), 0777);
        const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(inner, 0) << name;
        ::close(fd);
        fd = inner;
    }
    void write(const std::string& name, const std::string& bytes) {
        const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(file);
    }
    void link(const std::string& name, const std::string& target) {
        ASSERT_EQ(::symlinkat(target.c_str(), fd, name.c_str()), 0);
    }
    bool has(const std::string& name) const {
        struct stat status {};
        return ::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    }

private:
    int fd;
};

class AnyLengthPathTest : public testing::Test {
protected:
    void SetUp() override {
        DeepTree tree(scratch.path());
        deep = scratch.path();
        for (int level = 1; level <= deepLevels; ++level) {
            tree.enter(levelName(level));
            deep /= levelName(level);
        }
        tree.write("eml0.eml", mailBytes);
        ASSERT_GE(deep.native().size(), std::size_t{PATH_MAX});
    }

    std::string readAll(ReadOnlyFile& file) {
        std::string bytes(file.byteSize(), '\0');
        EXPECT_EQ(file.read(bytes.data(), bytes.size(), nullptr), bytes.size());
        return bytes;
    }

    test::TempDir scratch;
    fs::path deep;
};

TEST_F(AnyLengthPathTest, aFilePastThePathLimitIsReadBackByItsPath) {
    const fs::path before = fs::current_path();
    fs::current_path(scratch.path());
    const fs::path relative = deep.lexically_relative(scratch.path());
    for (const fs::path& path : {deep / "eml0.eml", relative / "eml0.eml"}) {
        SCOPED_TRACE(path.is_absolute() ? "absolute" : "relative");
        std::string failure;
        std::optional<ReadOnlyFile> file = ReadOnlyFile::open(path, &failure, LinkRule::Refuse);
        ASSERT_TRUE(file) << failure;
        EXPECT_EQ(readAll(*file), mailBytes);
        std::optional<ReadOnlyFile> inFolder =
            ReadOnlyFile::openInFolder(path.parent_path(), "eml0.eml", &failure);
        ASSERT_TRUE(inFolder) << failure;
        EXPECT_EQ(readAll(*inFolder), mailBytes);
    }
    fs::current_path(before);
}

TEST_F(AnyLengthPathTest, aFolderPastThePathLimitTakesAndRemovesOutputs) {
    std::string failure;
    const std::optional<OutputFolder> folder = OutputFolder::open(deep, &failure);
    ASSERT_TRUE(folder) << failure;
    std::optional<OutputFile> made = folder->createFile("eml1.eml", &failure);
    ASSERT_TRUE(made) << failure;
    ASSERT_TRUE(made->write("second"));
    ASSERT_TRUE(made->commit(&failure)) << failure;
    EXPECT_TRUE(folder->remove("eml0.eml", &failure)) << failure;

    DeepTree tree(scratch.path());
    for (int level = 1; level <= deepLevels; ++level) {
        tree.enter(levelName(level));
    }
    EXPECT_FALSE(tree.has("eml0.eml"));
    EXPECT_TRUE(tree.has("eml1.eml"));
}

// A level past the limit swapped for a link to a folder elsewhere: the path no longer leads to
// what was written there, and nothing is read or written through it.
TEST_F(AnyLengthPathTest, aLinkPastThePathLimitIsNotFollowed) {
    DeepTree tree(scratch.path());
    fs::path linked = scratch.path();
    for (int level = 1; level < deepLevels; ++level) {
        tree.enter(levelName(level));
        linked /= levelName(level);
    }
    tree.enter("elsewhere");
    tree.write("eml0.eml", "not this mail");
    DeepTree parent(scratch.path());
    for (int level = 1; level < deepLevels; ++level) {
        parent.enter(levelName(level));
    }
    parent.link("linked", "elsewhere");
    linked /= "linked";
    ASSERT_GE(linked.native().size(), std::size_t{PATH_MAX});

    std::string failure;
    EXPECT_FALSE(ReadOnlyFile::open(linked / "eml0.eml", &failure));
    EXPECT_NE(failure.find("is reached through a link; it is not followed"), std::string::npos)
        << failure;
    EXPECT_FALSE(OutputFolder::open(linked, &failure));
}

} // namespace
} // namespace kelvane
