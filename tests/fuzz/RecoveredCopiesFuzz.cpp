// What the undelete does with the names and bytes of a file it recovered, without libtsk in
// front: the path a damaged or crafted file system gives is made into plain levels, and the
// copies are checked against their formats. Input: the path's length (1 byte), the path, the
// index's length (4 bytes, little-endian), the index, the message file (also checked as an
// address book). Each level must be a plain name made only by replacing or cutting the bytes
// the file system gave for it; each check must give the verdict a plain walk of the bytes gives.
#include "FuzzImage.h"
#include "job/AddressBookLayout.h"
#include "job/MailIndexLayout.h"
#include "repair/SourceFile.h"
#include "undelete/RecoveredNames.h"
#include "undelete/StoreChecks.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kelvane;

KELVANE_FUZZ_CHECK bool isPlainLevel(std::string_view level) {
    return !level.empty() && level != "." && level != ".." && level.size() <= 200 &&
           std::none_of(level.begin(), level.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
           });
}

// Each byte of `kept` is the same byte of `given` or '_' in its place.
KELVANE_FUZZ_CHECK bool keptOrReplaced(std::string_view kept, std::string_view given) {
    if (kept.size() != given.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] != given[i] && kept[i] != '_') {
            return false;
        }
    }
    return true;
}

// The given level whole, or cut: its beginning, ending before a byte that starts a character
// (or none of it, where no byte in reach starts one), then its own ending (the extension, kept
// whole) of at most 16 bytes. A level that came to nothing is "_".
KELVANE_FUZZ_CHECK bool isMadeFrom(std::string_view level, std::string_view given) {
    constexpr std::size_t longestEnding = 16;
    if (level == "_" || keptOrReplaced(level, given)) {
        return true;
    }
    if (level.size() >= given.size()) {
        return false;
    }
    for (std::size_t ending = 0; ending <= std::min(longestEnding, level.size()); ++ending) {
        const std::size_t head = level.size() - ending;
        if (keptOrReplaced(level.substr(0, head), given.substr(0, head)) &&
            keptOrReplaced(level.substr(head), given.substr(given.size() - ending)) &&
            (head == 0 || (static_cast<unsigned char>(given[head]) & 0xC0) != 0x80)) {
            return true;
        }
    }
    return false;
}

KELVANE_FUZZ_CHECK void checkLevels(std::string_view path) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0; from <= path.size();) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        if (slash > from) {
            parts.push_back(path.substr(from, slash - from));
        }
        from = slash + 1;
    }
    const std::vector<std::string> levels = plainLevels(path);
    if (levels.size() != parts.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::string& level = levels[i];
        if (!isPlainLevel(level) || !isMadeFrom(level, parts[i]) ||
            numberedName(level, 2).find(" (2)") == std::string::npos) {
            std::abort();
        }
        // Names are told apart without letter case.
        NameBook book;
        book.take(level);
        std::string upper = level;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (!book.isTaken(upper) || book.isTaken(level + "x")) {
            std::abort();
        }
    }
}

KELVANE_FUZZ_CHECK bool beginsWithHeader(std::string_view messages, std::uint64_t at) {
    return at < messages.size() && beginsWithHeaderLine(messages.substr(at, 80));
}

// The index walked as the repair walks it: a record marker, its size after it, and the next
// marker searched for after the size. A problem when a record runs past the message file or a
// record's message does not begin with a header line.
KELVANE_FUZZ_CHECK bool walkFindsProblem(std::string_view index, std::string_view messages) {
    std::uint64_t messageStart = 0;
    for (std::size_t from = 0; from < index.size();) {
        const std::size_t marker = index.find(mail::recordMarker, from);
        const std::size_t sizeAt = marker + mail::recordLengthOffset;
        if (marker == std::string_view::npos || sizeAt + mail::recordLengthSize > index.size()) {
            return false;
        }
        std::uint32_t size = 0;
        for (std::size_t i = 0; i < mail::recordLengthSize; ++i) {
            size |= static_cast<std::uint32_t>(static_cast<unsigned char>(index[sizeAt + i]))
                    << (8 * i);
        }
        from = sizeAt + mail::recordLengthSize;
        if (size > messages.size() || messageStart > messages.size() - size ||
            (size > 0 && !beginsWithHeader(messages, messageStart))) {
            return true;
        }
        messageStart += size;
    }
    return false;
}

KELVANE_FUZZ_CHECK SourceFile inMemory(std::string_view bytes) {
    return SourceFile(std::make_unique<fuzz::FuzzInputDevice>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), bytes.size()));
}

} // namespace

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty()) {
        return 0;
    }
    const std::size_t pathLength = std::min<std::size_t>(data[0], input.size() - 1);
    checkLevels(input.substr(1, pathLength));
    input.remove_prefix(1 + pathLength);
    if (input.size() < 4) {
        return 0;
    }
    std::size_t indexLength = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        indexLength |= static_cast<std::size_t>(static_cast<unsigned char>(input[i])) << (8 * i);
    }
    input.remove_prefix(4);
    indexLength = std::min(indexLength, input.size());
    const std::string_view indexBytes = input.substr(0, indexLength);
    const std::string_view messageBytes = input.substr(indexLength);
    SourceFile index = inMemory(indexBytes);
    SourceFile messages = inMemory(messageBytes);

    const bool hasIndexSignature = indexBytes.starts_with(mail::indexSignature) ||
                                   indexBytes.starts_with(mail::indexSignatureV5);
    if (mailIndexProblem(index).has_value() == hasIndexSignature ||
        messageFileProblem(index, messages).has_value() !=
            walkFindsProblem(indexBytes, messageBytes) ||
        loneMessageFileProblem(messages).has_value() == beginsWithHeader(messageBytes, 0) ||
        // An address book is intact only with its signature; one with it may still be cut.
        (!addressBookProblem(messages).has_value() &&
         !(messageBytes.size() > addressBookSignatureOffset &&
           messageBytes.substr(addressBookSignatureOffset).starts_with(addressBookSignature)))) {
        std::abort();
    }
    // Every failing record is named, in the index's order, each with the bytes it is given.
    const std::vector<RecordFault> faults = messageFileFaults(index, messages);
    if (faults.empty() == walkFindsProblem(indexBytes, messageBytes) ||
        faults.size() > maxRecordFaults) {
        std::abort();
    }
    for (std::size_t i = 0; i < faults.size(); ++i) {
        if (faults[i].bytes.first > faults[i].bytes.end ||
            (i > 0 && faults[i].problem.record <= faults[i - 1].problem.record)) {
            std::abort();
        }
    }
    return 0;
}
