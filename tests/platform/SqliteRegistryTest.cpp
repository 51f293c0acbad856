/*
 * Checks a tree of keys and values kept in SQLite, first through registries built without a path,
 * then through ones on files in a temporary folder. For damaged and foreign files, a closed file
 * is left in place, a registry is opened on it, and the bytes and folder entries are compared with
 * what was there before. The outcome depends on the file's content and the access asked for: an
 * own store is used, a damaged one is set aside when writing is allowed, and a foreign file is
 * refused.
 */
#include "platform/SqliteRegistry.h"

#include "support/TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvane {
namespace {

TEST(SqliteRegistry, keysExistOnTheirOwnAndIgnoreCase) {
    SqliteRegistry registry;
    ASSERT_TRUE(registry.isOpen());
    EXPECT_FALSE(registry.keyExists(RootKey::ClassesRoot, "KV Windows"));
    // Creating the nested key also makes its parent, which is why "kv windows" exists below
    // without a call of its own.
    EXPECT_TRUE(registry.createKey(RootKey::ClassesRoot, "KV Windows\\Cylinder"));
    EXPECT_TRUE(registry.keyExists(RootKey::ClassesRoot, "kv windows"));
    EXPECT_TRUE(registry.keyExists(RootKey::ClassesRoot, "KV WINDOWS\\cylinder"));
    // Empty parts of a path are dropped, so the leading, doubled and trailing backslashes still
    // lead to KV Windows\Cylinder.
    EXPECT_TRUE(registry.keyExists(RootKey::ClassesRoot, "\\KV Windows\\\\Cylinder\\"));
    EXPECT_FALSE(registry.keyExists(RootKey::LocalMachine, "KV Windows"));
    EXPECT_EQ(registry.subkeys(RootKey::ClassesRoot, ""), std::vector<std::string>{"KV Windows"});
    EXPECT_EQ(registry.subkeys(RootKey::ClassesRoot, "kv windows"),
              std::vector<std::string>{"Cylinder"});
}

TEST(SqliteRegistry, valuesNeedTheirKeyAndMatchNamesWithoutCase) {
    SqliteRegistry registry;
    EXPECT_FALSE(registry.setValue(RootKey::ClassesRoot, "KVINCR", "FilePath", "/opt"));
    ASSERT_TRUE(registry.createKey(RootKey::ClassesRoot, "KVINCR"));
    EXPECT_TRUE(registry.setValue(RootKey::ClassesRoot, "KVINCR", "FilePath", "/opt"));
    EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, "kvincr", "FILEPATH"), "/opt");
    EXPECT_TRUE(registry.setValue(RootKey::ClassesRoot, "KVINCR", "filepath", "/srv"));
    EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, "KVINCR", "FilePath"), "/srv");
    EXPECT_TRUE(registry.setValue(RootKey::ClassesRoot, "KVINCR", "Empty", ""));
    EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, "KVINCR", "Empty"), "");
    EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, "KVINCR", "Missing"), std::nullopt);
    EXPECT_TRUE(registry.deleteValue(RootKey::ClassesRoot, "KVINCR", "empty"));
    EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, "KVINCR", "Empty"), std::nullopt);
}

TEST(SqliteRegistry, deletesAKeyOnlyWhenItHasNoSubkeys) {
    SqliteRegistry registry;
    ASSERT_TRUE(registry.createKey(RootKey::ClassesRoot, "KV Windows\\Size"));
    // The key was made as the parent of Size. A value on it does not stop the deletion further
    // down, only a subkey does.
    registry.setValue(RootKey::ClassesRoot, "KV Windows", "Disk0", "Disk0");
    EXPECT_FALSE(registry.deleteKey(RootKey::ClassesRoot, "KV Windows"));
    EXPECT_TRUE(registry.deleteKey(RootKey::ClassesRoot, "kv windows\\size"));
    EXPECT_TRUE(registry.deleteKey(RootKey::ClassesRoot, "KV Windows"));
    EXPECT_FALSE(registry.keyExists(RootKey::ClassesRoot, "KV Windows"));
    // Its values went with it: a new key of the same name starts empty.
    registry.createKey(RootKey::ClassesRoot, "KV Windows");
    EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, "KV Windows", "Disk0"), std::nullopt);
    EXPECT_FALSE(registry.deleteKey(RootKey::ClassesRoot, "Never Created"));
}

TEST(SqliteRegistry, keepsValuesAcrossOpens) {
    test::TempDir folder;
    {
        // Nothing here makes the folder sub, so opening the registry has to create it as well as
        // the file. The inner block closes this registry before the second one opens.
        SqliteRegistry registry(folder / "sub" / "registry.sqlite");
        registry.createKey(RootKey::ClassesRoot, "KVINCR");
        registry.setValue(RootKey::ClassesRoot, "KVINCR", "RPTFile", "/tmp/1.txt");
    }
    SqliteRegistry reopened(folder / "sub" / "registry.sqlite");
    EXPECT_EQ(reopened.queryValue(RootKey::ClassesRoot, "KVINCR", "RPTFile"), "/tmp/1.txt");
}

TEST(SqliteRegistry, twoProcessesWritingAtOnceLoseNothing) {
    test::TempDir folder;
    // The store is made and closed before the fork, as an open SQLite connection must not be
    // carried across one; each process then opens its own in writeMany.
    const auto file = folder / "registry.sqlite";
    { SqliteRegistry create(file); }
    constexpr int writesPerProcess = 150;
    const auto writeMany = [&](const std::string& prefix) {
        SqliteRegistry registry(file);
        for (int i = 0; i < writesPerProcess; ++i) {
            // Both prefixes put their seven keys under Shared, so the processes compete for that
            // parent too. For i = 149 the child uses the key Shared\child2 and stores 149 under
            // the name child149.
            const std::string key = "Shared\\" + prefix + std::to_string(i % 7);
            // Results go unchecked here because a failed expectation in the child would not reach
            // the parent's test run; the read-back at the end finds lost writes.
            registry.createKey(RootKey::ClassesRoot, key);
            registry.setValue(RootKey::ClassesRoot, key, prefix + std::to_string(i),
                              std::to_string(i));
        }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The registry inside writeMany is closed when it returns. _exit then ends the child
        // without running copied destructors or exit handlers, and keeps it from going on with the
        // remaining tests.
        writeMany("child");
        ::_exit(0);
    }
    writeMany("parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SqliteRegistry registry(file);
    for (const std::string prefix : {"child", "parent"}) {
        for (int i = 0; i < writesPerProcess; ++i) {
            const std::string key = "Shared\\" + prefix + std::to_string(i % 7);
            EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, key, prefix + std::to_string(i)),
                      std::to_string(i));
        }
    }
}

// A store of ours whose table pages were overwritten: the schema still reads, the rest not.
void damageStorePages(const std::filesystem::path& file, char filler) {
    std::string bytes = test::readWholeFile(file);
    ASSERT_GT(bytes.size(), 4096U);
    // The first 4096 bytes, which include SQLite's header, stay; the rest is overwritten at the
    // same length. A file of 12288 bytes would get 8192 filler bytes.
    bytes.replace(4096, std::string::npos, bytes.size() - 4096, filler);
    test::writeWholeFile(file, bytes);
}

// The registry is closed on return, so callers can read, overwrite or rename the file.
void makeStore(const std::filesystem::path& file) {
    SqliteRegistry registry(file);
    ASSERT_TRUE(registry.createKey(RootKey::ClassesRoot, "KVINCR"));
    ASSERT_TRUE(registry.setValue(RootKey::ClassesRoot, "KVINCR", "FilePath", "/x"));
}

TEST(SqliteRegistry, movesOnlyItsOwnDamagedStoreAside) {
    test::TempDir folder;
    const auto file = folder / "registry.sqlite";
    makeStore(file);
    damageStorePages(file, 'z');
    const std::string damaged = test::readWholeFile(file);

    testing::internal::CaptureStderr();
    SqliteRegistry registry(file);
    const std::string warning = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(registry.isOpen());
    EXPECT_FALSE(registry.refusal());
    EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, "KVINCR", "FilePath"), std::nullopt);
    EXPECT_NE(warning.find("damaged"), std::string::npos);
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
    EXPECT_EQ(test::readWholeFile(folder / "registry.sqlite.corrupt"), damaged);
    EXPECT_TRUE(registry.createKey(RootKey::ClassesRoot, "KVINCR"));

    // A second damaged store does not replace the first one set aside.
    makeStore(folder / "second.sqlite");
    damageStorePages(folder / "second.sqlite", 'q');
    // The rename puts the second damaged store over the fresh one, so the next open meets damage
    // at the same path. Its filler q tells the two set-aside files apart by their last byte.
    std::filesystem::rename(folder / "second.sqlite", file);
    testing::internal::CaptureStderr();
    SqliteRegistry again(file);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::readWholeFile(folder / "registry.sqlite.corrupt").back(), 'z');
    EXPECT_EQ(test::readWholeFile(folder / "registry.sqlite.corrupt.1").back(), 'q');
}

// A mistyped --registry must never cost the user a file, and a read-only use never creates
// or moves anything.
TEST(SqliteRegistry, leavesEveryOtherFileAsItIs) {
    // A damaged or missing store opened read only is neither refused nor opened, while a file that
    // is not ours is refused with a message.
    struct Row {
        const char* name;
        const char* layout;
        StoreAccess access;
        bool refused;
        bool opened;
    };
    const Row rows[] = {
        {"notes", "notes", StoreAccess::ReadWrite, true, false},
        {"notes, read only", "notes", StoreAccess::ReadOnly, true, false},
        {"an empty file", "empty", StoreAccess::ReadWrite, true, false},
        {"another program's database", "foreign", StoreAccess::ReadWrite, true, false},
        {"a damaged store, read only", "damaged", StoreAccess::ReadOnly, false, false},
        {"no file, read only", "missing", StoreAccess::ReadOnly, false, false},
        {"our store, read only", "store", StoreAccess::ReadOnly, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir folder;
        // Every row uses the same file name, so the outcome can come only from the content and the
        // access.
        const auto file = folder / "notes.txt";
        const std::string layout = row.layout;
        if (layout == "notes") {
            test::writeWholeFile(file, "this is not a database, but somebody's notes\n");
        } else if (layout == "empty") {
            test::writeWholeFile(file, "");
        } else if (layout == "foreign") {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            // This is a valid SQLite database, so being able to open it is not enough; the
            // registry has to see that it is not its own.
            sqlite3_exec(db, "CREATE TABLE bookmarks(url TEXT)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else if (layout == "damaged" || layout == "store") {
            makeStore(file);
            if (layout == "damaged") {
                damageStorePages(file, 'z');
            }
        }
        const bool existed = std::filesystem::exists(file);
        const std::string before = existed ? test::readWholeFile(file) : "";

        testing::internal::CaptureStderr();
        {
            SqliteRegistry registry(file, row.access);
            EXPECT_EQ(registry.refusal().has_value(), row.refused);
            if (registry.refusal()) {
                EXPECT_NE(registry.refusal()->find(file.string()), std::string::npos);
            }
            EXPECT_EQ(registry.isOpen(), row.opened);
            EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, "KVINCR", "FilePath").has_value(),
                      row.opened);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::filesystem::exists(file), existed);
        if (existed) {
            EXPECT_EQ(test::readWholeFile(file), before);
        }
        // Counting the entries catches what a look at the one file would miss, such as a copy set
        // aside or a journal left by SQLite.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                                std::filesystem::directory_iterator()),
                  existed ? 1 : 0);
    }
}

TEST(SqliteRegistry, anUnusableLocationFailsQuietly) {
    test::TempDir folder;
    // A folder stands where the file should be. No warning is printed, and later calls report the
    // failure through their return values instead of throwing.
    std::filesystem::create_directory(folder / "dir.sqlite");
    testing::internal::CaptureStderr();
    SqliteRegistry registry(folder / "dir.sqlite");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(registry.isOpen());
    EXPECT_FALSE(registry.createKey(RootKey::ClassesRoot, "KVINCR"));
    EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, "KVINCR", "FilePath"), std::nullopt);
}

} // namespace
} // namespace kelvane
