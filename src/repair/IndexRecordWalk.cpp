#include "repair/IndexRecordWalk.h"

#include "job/MailIndexLayout.h"

#include <array>

namespace kelvane {

void IndexRecordWalk::note(std::uint64_t byteOffset, std::string text) {
    ++notesMade;
    if (kept.size() < maxIndexNotes) {
        kept.push_back({records, byteOffset, std::move(text)});
    }
}

IndexStep IndexRecordWalk::next(IndexEntry& entry, ReadFailure& failure) {
    const std::uint64_t indexLength = index.length();
    if (searchFrom >= indexLength) {
        return IndexStep::End;
    }
    const FindResult marker = index.find(mail::recordMarker, searchFrom, indexLength);
    if (marker.failure) {
        failure = *marker.failure;
        return IndexStep::ReadFailed;
    }
    if (!marker.byteOffset) {
        searchFrom = indexLength;
        return IndexStep::End;
    }
    const std::uint64_t sizeOffset = *marker.byteOffset + mail::recordLengthOffset;
    std::array<std::byte, mail::recordLengthSize> sizeField{};
    const std::optional<std::size_t> read = index.readAt(sizeOffset, sizeField);
    if (!read) {
        failure = ReadFailure{sizeOffset};
        return IndexStep::ReadFailed;
    }
    const std::optional<std::uint32_t> size =
        ByteView(std::span(sizeField).first(*read), sizeOffset).get32u(0);
    if (!size) {
        searchFrom = indexLength; // a marker at the very end has no size: no entry
        return IndexStep::End;
    }
    ++records;
    entry = IndexEntry{*marker.byteOffset, *size, std::nullopt};
    // The next search starts after the size just read: no record begins inside another's
    // marker and size, and a size of 196608 (00 00 03 00) would read as a marker.
    searchFrom = sizeOffset + mail::recordLengthSize;

    const std::uint64_t start = recordStart;
    const std::uint64_t recordEnd = *marker.byteOffset + mail::recordFromMarkerSize;
    // The record's end is known from its marker, so the next one begins there, whether or not
    // this one fits.
    recordStart = recordEnd;
    if (recordEnd > indexLength) {
        note(start, "the record ends past the end of the index");
        return IndexStep::Entry;
    }
    if (recordEnd - start > mail::maxIndexRecordLength) {
        note(start,
             "the record is longer than " + std::to_string(mail::maxIndexRecordLength) + " bytes");
        return IndexStep::Entry;
    }
    std::vector<std::byte> bytes(static_cast<std::size_t>(recordEnd - start));
    const std::optional<std::size_t> recordRead = index.readAt(start, bytes);
    if (!recordRead) {
        failure = ReadFailure{start};
        return IndexStep::ReadFailed;
    }
    IndexRecordParse parsed =
        parseIndexRecord(ByteView(std::span(bytes).first(*recordRead), start), version);
    if (!parsed.record) {
        note(start, "the record does not fit the layout (" + parsed.problem +
                        "); its mail is found by its marker alone");
        return IndexStep::Entry;
    }
    ++fitting;
    entry.record = std::move(parsed.record);
    // The offset field and the 4 bytes after it belong to this record: a search there could
    // take an offset of 196608 for a marker.
    searchFrom = recordEnd;
    return IndexStep::Entry;
}

} // namespace kelvane
