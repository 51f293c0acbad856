// The walk over a message index's records. Each entry is found as it always was, by searching
// for the record marker and reading the message size after it; the bytes from the end of the
// previous record up to the marker's record end are then read as a whole record
// (repair/IndexRecord.h). A record that does not fit the layout still gives its entry, with a
// note; the next record is looked for after its marker all the same.
#pragma once

#include "repair/IndexRecord.h"
#include "repair/SourceFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

// Something about the index worth saying that is no failure: a record off the layout, an
// offset that the walk disagrees with.
struct IndexNote {
    std::uint64_t recordNumber = 0; // 1 for the first record
    std::uint64_t byteOffset = 0;   // where in the index: the record's start or its marker
    std::string text;
};

// Notes beyond this many are counted, not kept: a damaged index would give one per record.
inline constexpr std::size_t maxIndexNotes = 32;

struct IndexEntry {
    std::uint64_t markerOffset = 0;
    std::uint32_t messageSize = 0;     // the size after the marker
    std::optional<IndexRecord> record; // when the record fits the layout
};

enum class IndexStep { Entry, End, ReadFailed };

class IndexRecordWalk {
public:
    IndexRecordWalk(SourceFile& index, IndexVersion version) : index(index), version(version) {}

    // The next entry into `entry`; the end; or a failed read, where in `failure`.
    IndexStep next(IndexEntry& entry, ReadFailure& failure);

    // Where the search for the next marker begins.
    std::uint64_t position() const { return searchFrom; }

    // Adds a note on the record read last.
    void note(std::uint64_t byteOffset, std::string text);
    const std::vector<IndexNote>& notes() const { return kept; }
    std::uint64_t noteCount() const { return notesMade; }
    std::uint64_t recordsRead() const { return fitting; }
    std::uint64_t recordsOffLayout() const { return records - fitting; }
    std::uint64_t recordNumber() const { return records; }

private:
    SourceFile& index;
    IndexVersion version;
    std::uint64_t searchFrom = 0;
    std::uint64_t recordStart = 0; // where the next record begins, by the layout
    std::uint64_t records = 0;
    std::uint64_t fitting = 0;
    std::vector<IndexNote> kept;
    std::uint64_t notesMade = 0;
};

} // namespace kelvane
