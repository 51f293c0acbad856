/*
 * Checks how settings are read and written through a registry kept in SQLite. Writes go through
 * the store and are read back through it, or straight from the registry where the two are meant to
 * differ. Reading has no error result: whatever goes wrong, the caller sees the empty text.
 */
#include "job/SettingsStore.h"

#include "platform/SqliteRegistry.h"
#include "support/FuzzSeeds.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(SettingsStore, readsTheEmptyTextForAnythingMissing) {
    SqliteRegistry registry;
    SettingsStore settings(registry);
    EXPECT_EQ(settings.readSetting(RootKey::ClassesRoot, "No\\Such\\Key", "Count"), "");
    // Now the key exists but the value does not, which is a different way to find nothing.
    registry.createKey(RootKey::ClassesRoot, "KVINCR");
    EXPECT_EQ(settings.readProductSetting("FilePath"), "");
}

// A text that is too long is not cut to 259 characters: at 260 the read gives nothing at all,
// although the registry holds the whole text.
TEST(SettingsStore, readsAtMostTwoHundredFiftyNineCharacters) {
    struct Row {
        std::size_t length;
        bool readsBack;
    };
    SqliteRegistry registry;
    SettingsStore settings(registry);
    for (const Row row :
         {Row{0, true}, Row{1, true}, Row{259, true}, Row{260, false}, Row{1000, false}}) {
        SCOPED_TRACE(row.length);
        const std::string text(row.length, 'p');
        settings.writeProductSetting("FilePath", text);
        EXPECT_EQ(registry.queryValue(RootKey::ClassesRoot, "KVINCR", "FilePath"), text)
            << "a write has no limit of its own";
        EXPECT_EQ(settings.readProductSetting("FilePath"), row.readsBack ? text : "");
        test::writeFuzzSeed("settings_store", "length" + std::to_string(row.length),
                            "KVINCR\nFilePath\n" + text);
    }
}

TEST(SettingsStore, writeCreatesEveryMissingParentKey) {
    SqliteRegistry registry;
    SettingsStore settings(registry);
    settings.writeSetting(RootKey::ClassesRoot, "KVRawMails\\LogCount", "Count", "1");
    EXPECT_TRUE(registry.keyExists(RootKey::ClassesRoot, "KVRawMails"));
    // Keys and value names are found whatever their case.
    EXPECT_EQ(settings.readSetting(RootKey::ClassesRoot, "kvrawmails\\logcount", "COUNT"), "1");
}

TEST(SettingsStore, readStopsAtTheFirstNul) {
    SqliteRegistry registry;
    SettingsStore settings(registry);
    registry.createKey(RootKey::ClassesRoot, "KVINCR");
    // The length is given because a plain literal would end at the NUL: 8 characters of path, the
    // NUL and 4 more make 13.
    registry.setValue(RootKey::ClassesRoot, "KVINCR", "RPTFile", std::string("/r/1.txt\0junk", 13));
    EXPECT_EQ(settings.readProductSetting("RPTFile"), "/r/1.txt");
}

TEST(SettingsStore, aFailedWriteIsSilentAndChangesNothing) {
    test::TempDir folder;
    std::filesystem::create_directory(folder / "store");
    SqliteRegistry unusable(folder / "store"); // a folder cannot be a store
    SettingsStore settings(unusable);
    settings.writeProductSetting("RPTFile", "/x");
    EXPECT_EQ(settings.readProductSetting("RPTFile"), "");
}

} // namespace
} // namespace kelvane
