// Each distinct mail once, with every place it was found. Mails are told apart by their bytes
// (their SHA-256); of the places one holds the mail best: a proven copy before an unproven
// one, then a live store before a deleted one before the disk's sectors. The mail is whole
// when any of its places proves it. A damaged mail that shares its header block with a whole
// one at least as long is a cut copy of it (a place whose bytes end early or were garbled):
// its places become places of the whole mail.
#pragma once

#include "rescue/MailHeaders.h"
#include "undelete/FileProblem.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvane {

// Where a route found a mail, best first.
enum class MailSource { LiveStore, DeletedStore, Sectors };
inline constexpr std::size_t mailSourceCount = 3;

using MailDigest = std::array<std::uint8_t, 32>;

struct MailFind {
    MailSource source = MailSource::Sectors;
    std::string volume;         // the volume's folder name; empty for the sectors
    std::string storePath;      // the message file's (or store database's) path in its file system
    std::string container;      // of an IncrediMail 2 store: the mail's folder in it
    std::string message;        // of an IncrediMail 2 store: its header and the file it lies in
    bool markedDeleted = false; // the store's database marks it deleted
    std::uint64_t offset = 0;   // in the message file, or on the disk for the sectors
    std::uint64_t indexSector = 0; // the sectors: where the index that gave it begins
    // The sectors: taken only because its record's length ends it where the next mail of its
    // chain begins (neither its place in the chain nor a check of its own gave it).
    bool isPlacedByNextMail = false;
    bool whole = false;
    bool cutCopy = false; // a damaged copy of other bytes, folded under its whole twin
    FileProblem problem;  // why it is not whole
    // Where the route wrote it. Kept as its bytes: a run holds one for every mail on a disk,
    // and a path object keeps each of its levels besides.
    std::string file;
};

struct FoldedMail {
    MailDigest digest{};
    MailHeaders headers;
    std::vector<MailFind> finds; // the best first once folded
    std::uint64_t bytes = 0;

    bool whole() const { return finds.front().whole; }
    const MailFind& best() const { return finds.front(); }
};

class MailFolding {
public:
    // A mail of `bytes` found at `find`.
    void add(std::string_view bytes, MailFind find);
    // The same for a mail already hashed and read: `bytes` is its length, `headerBlock` the
    // digest of its header block. The headers are kept the first time it is seen.
    void add(const MailDigest& digest, MailHeaders headers, std::uint64_t bytes, MailFind find,
             const std::optional<MailDigest>& headerBlock = std::nullopt);
    // A mail of these bytes was added already from a place that proves it.
    bool holdsWhole(const MailDigest& digest) const;
    // The mails in the order first seen, each with its places best first and the places of
    // its cut copies after them.
    std::vector<FoldedMail> take();

private:
    struct DigestHash {
        std::size_t operator()(const MailDigest& digest) const;
    };
    void foldCutCopies();
    std::vector<FoldedMail> mails;
    // Of each mail's header block, when it has a whole one: held until the mails are taken.
    std::vector<std::optional<MailDigest>> headerBlocks;
    std::unordered_map<MailDigest, std::size_t, DigestHash> seen;
};

} // namespace kelvane
