// The names the export gives its .eml files, for people to read and sort by:
// "2006-05-01 1432 Ann Lee - Hello there.eml", when it was sent (UTC), who sent it, what about.
// The parts come from the mail's header block and, where the store keeps them, its index; both
// are untrusted. Each name is one plain file name that Linux, FAT and NTFS all take, and names
// given out in one folder never meet, letter case ignored, as on a FAT or NTFS stick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kelvane {

// The stem of a name is cut to this many bytes, the sender in it to this many.
inline constexpr std::size_t longestMailStem = 120;
inline constexpr std::size_t longestMailSender = 48;

inline constexpr std::string_view mailFileExtension = ".eml";

// What a store's index says of a mail; used where the mail's own header says nothing.
struct IndexedMailFacts {
    std::optional<std::int64_t> sentTime; // Unix seconds
    std::string from;                     // as a From field writes it
    std::string subject;
};

// "2006-05-01 1432 Ann Lee - Hello there": the date, the sender's name (else address) and the
// decoded subject, each made plain; a part that is missing or holds nothing readable reads
// "(no date)", "(no sender)", "(no subject)". A name always begins with its date or "(no", so
// it is never a device name Windows keeps (CON, NUL, ...) and it sorts by time.
std::string mailFileStem(std::string_view mail, const IndexedMailFacts& index = {});

// The name a From field gives its sender: the display name, else the address, encoded words
// decoded; empty when it gives neither.
std::string senderNameOf(std::string_view fromValue);

// `text` as part of a file name, at most `longestBytes` bytes: valid UTF-8 (each run of bytes
// that is not becomes U+FFFD), no separator, control or invisible character, none of <>:"|?*,
// blanks folded to one, no dot or blank at either end, never cut inside a character.
std::string plainNamePart(std::string_view text, std::size_t longestBytes);

// The text with letters of either case as one: what FAT and NTFS compare names by (ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic letters).
std::string caseFoldedName(std::string_view name);

// The names given out in one folder.
class MailFileNames {
public:
    // "<stem>.eml", or "<stem> (2).eml", "<stem> (3).eml", ... when a name given out before
    // would be met, in any letter case.
    std::string take(std::string_view stem);

private:
    std::set<std::string, std::less<>> taken;            // case-folded
    std::map<std::string, int, std::less<>> lastNumbers; // by case-folded stem
};

} // namespace kelvane
