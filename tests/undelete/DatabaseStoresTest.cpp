#include "undelete/DatabaseStores.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

FoundFile found(std::string path, StoreFileKind kind, bool deleted, std::size_t volume = 0) {
    FoundFile file;
    file.path = std::move(path);
    file.kind = kind;
    file.deleted = deleted;
    file.volume = volume;
    return file;
}

// "3: Messages/7/12/msg.iml" for each member of the store, in order.
std::vector<std::string> membersOf(const DatabaseStore& store) {
    std::vector<std::string> lines;
    for (const StoreMember& member : store.members) {
        std::string path;
        for (const std::string& level : member.levels) {
            path += (path.empty() ? "" : "/") + level;
        }
        lines.push_back(std::to_string(member.file) + ": " + path);
    }
    return lines;
}

// A live store and an older deleted one in the same folder: each takes the files of its own
// state; what lies at another depth, in another folder or on another volume is no member; the
// store's fixed names are given back where FAT cut them.
TEST(DatabaseStores, eachDatabaseTakesTheFilesOfItsStoreAndState) {
    using Kind = StoreFileKind;
    const std::vector<FoundFile> files = {
        found("S/Containers.db", Kind::StoreDatabase, false),                  // 0: live store
        found("S/containers.db", Kind::StoreDatabase, true),                   // 1: deleted store
        found("S/Inbox.imm", Kind::MessageFile, false),                        // 2: live's
        found("S/Inbox.imm", Kind::MessageFile, true),                         // 3: deleted's
        found("S/Messages/7/12/msg.iml", Kind::OwnMessage, false),             // 4: live's
        found("S/messages/7/12/_sg.iml", Kind::OwnMessage, true),              // 5: deleted's
        found("S/Messages/7/12/ATTACHMENTS/a b.pdf", Kind::Attachment, false), // 6: live's
        found("S/Attachments/x.txt", Kind::Attachment, false),                 // 7: live's
        found("S/Sub/Work.imm", Kind::MessageFile, false),                     // 8: too deep
        found("S/Messages/7/msg.iml", Kind::OwnMessage, false),                // 9: too shallow
        found("T/Sent.imm", Kind::MessageFile, false),                         // 10: another folder
        found("S/Sent.imm", Kind::MessageFile, true, 1),                       // 11: another volume
        found("S/Sent.imm", Kind::MessageFile, true),                          // 12: deleted's
        found("S/INBOX.IMM", Kind::MessageFile, false),                        // 13: 2 again: out
    };
    const std::vector<DatabaseStore> stores = groupDatabaseStores(files);
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(stores[0].database, 0u);
    EXPECT_EQ(
        membersOf(stores[0]),
        (std::vector<std::string>{"2: Inbox.imm", "4: Messages/7/12/msg.iml",
                                  "6: Messages/7/12/Attachments/a b.pdf", "7: Attachments/x.txt"}));
    EXPECT_EQ(stores[1].database, 1u);
    EXPECT_EQ(
        membersOf(stores[1]),
        (std::vector<std::string>{"3: Inbox.imm", "5: Messages/7/12/msg.iml", "12: Sent.imm"}));
}

} // namespace
} // namespace kelvane
