// The names the undelete gives its copies come from file systems that may be crafted: every
// level must stay one plain level, and two copies never share a name.
#include "undelete/RecoveredNames.h"

#include "undelete/MailboxPairs.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(RecoveredNames, everyLevelBecomesOnePlainName) {
    const std::string longName = std::string(199, 'a') + "\xC3\xA9" + "tail"; // é across 200
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Inbox.imh", "Inbox.imh"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"a/b\\c", "a_b_c"},
        {std::string("x\0y\x1F\x7F", 5), "x_y__"},
        {longName, std::string(199, 'a')},
    };
    for (const auto& [level, expected] : cases) {
        EXPECT_EQ(plainLevelName(level), expected) << level;
    }
}

// Names over the cut, in two- and three-byte characters: a mailbox's index and message file
// keep their extensions, so they stay a pair under two names, and each cut is whole UTF-8.
TEST(RecoveredNames, aCutNameKeepsItsExtensionAndWholeCharacters) {
    for (const std::string& character :
         {std::string("\xC3\xA9"), std::string("\xE2\x82\xAC"), std::string("a")}) {
        std::string stem;
        while (stem.size() < 260) {
            stem += character;
        }
        SCOPED_TRACE(character);
        const std::string index = plainLevelName(stem + ".imh");
        const std::string messages = plainLevelName(stem + ".IMM");
        EXPECT_LE(index.size(), 200u);
        EXPECT_TRUE(index.ends_with(".imh")) << index;
        EXPECT_TRUE(messages.ends_with(".IMM")) << messages;
        EXPECT_NE(index, messages);
        EXPECT_EQ(stemOf(index), stemOf(messages));
        const std::string kept(stemOf(index));
        EXPECT_EQ(kept.size() % character.size(), 0u) << "a character was cut";
        EXPECT_EQ(stem.compare(0, kept.size(), kept), 0);
        EXPECT_EQ(numberedName(index, 2).substr(kept.size()), " (2).imh");
    }
    EXPECT_EQ(plainLevels("/Identities//../Message Store/"),
              (std::vector<std::string>{"Identities", "_", "Message Store"}));
}

TEST(RecoveredNames, numbersGoBeforeTheExtensionAndCaseDoesNotSeparate) {
    EXPECT_EQ(numberedName("Inbox.imh", 2), "Inbox (2).imh");
    EXPECT_EQ(numberedName("README", 3), "README (3)");
    EXPECT_EQ(numberedName(".hidden", 2), ".hidden (2)");
    NameBook book;
    book.take("v/Store/Inbox.imh");
    EXPECT_TRUE(book.isTaken("v/store/INBOX.IMH"));
    EXPECT_FALSE(book.isTaken("v/Store/Inbox.imm"));
}

FoundFile found(std::string path, StoreFileKind kind, bool deleted, std::size_t volume = 0) {
    FoundFile file;
    file.path = std::move(path);
    file.kind = kind;
    file.deleted = deleted;
    file.volume = volume;
    return file;
}

TEST(MailboxPairs, anIndexTakesTheMessageFileOfItsFolderNameAndState) {
    const std::vector<FoundFile> files = {
        found("S/Inbox.imm", StoreFileKind::MessageFile, false),   // 0: the live one
        found("S/INBOX.IMM", StoreFileKind::MessageFile, true),    // 1: an old deleted one
        found("S/Inbox.imh", StoreFileKind::MailIndex, true),      // 2: takes 1
        found("S/Inbox.imh", StoreFileKind::MailIndex, false),     // 3: takes 0
        found("T/Inbox.imm", StoreFileKind::MessageFile, true),    // 4: another folder
        found("S/Sent.imh", StoreFileKind::MailIndex, false),      // 5: none
        found("S/Inbox.imm", StoreFileKind::MessageFile, true, 1), // 6: another volume
    };
    const std::vector<MailboxPair> pairs = pairMailboxes(files);
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0].index, 2u);
    EXPECT_EQ(pairs[0].messageFile, 1u);
    EXPECT_EQ(pairs[1].index, 3u);
    EXPECT_EQ(pairs[1].messageFile, 0u);
    EXPECT_EQ(pairs[2].index, 5u);
    EXPECT_FALSE(pairs[2].messageFile);
    EXPECT_FALSE(pairs[3].index);
    EXPECT_EQ(pairs[3].messageFile, 4u);
    EXPECT_EQ(pairs[4].messageFile, 6u);
}

} // namespace
} // namespace kelvane
