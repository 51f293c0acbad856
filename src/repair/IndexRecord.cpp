/*
 * Decodes one index record by walking its length-prefixed texts and times in storage order, then
 * proves the result by where the walk ends. A cursor carries the position and keeps the first
 * problem it meets; the parser stops at that point and returns the problem in place of a record.
 * The fixed bytes are checked before the texts, and the marker after them. Size and offset of the
 * message are read relative to the marker, once its place is confirmed.
 */
#include "repair/IndexRecord.h"

#include "job/MailIndexLayout.h"
#include "repair/Utf16Text.h"

namespace kelvane {

namespace {

// A reader that moves through the record and remembers the first thing that did not fit.
class RecordCursor {
public:
    // Keeps a reference to the bytes, so the view must outlive the cursor.
    RecordCursor(const ByteView& bytes, std::size_t at, IndexVersion version)
        : bytes(bytes), at(at), version(version) {}

    // Reads four bytes and moves past them; on failure the position stays and the problem names
    // `what`.
    std::optional<std::uint32_t> number(const char* what) {
        const std::optional<std::uint32_t> value = bytes.get32u(at);
        if (!value) {
            fail(std::string(what) + " passes the record's end");
            return std::nullopt;
        }
        at += 4;
        return value;
    }

    std::optional<std::string> text(const char* what) {
        const std::optional<std::uint32_t> length = number(what);
        if (!length) {
            return std::nullopt;
        }
        // The stored length counts characters units, not bytes: a length of 5 takes 10 bytes in a
        // UTF-16 index. The product is 64-bit because doubling a large 32-bit length could wrap to
        // a small one.
        const std::uint64_t unitSize = version == IndexVersion::Utf16 ? 2 : 1;
        const std::uint64_t byteLength = std::uint64_t{*length} * unitSize;
        // Checked before any copy: a length past the record is no text of it.
        if (byteLength > bytes.size() || at > bytes.size() - byteLength) {
            fail(std::string(what) + "'s length " + std::to_string(*length) +
                 " passes the record's end");
            return std::nullopt;
        }
        const std::span<const std::byte> stored =
            bytes.span().subspan(at, static_cast<std::size_t>(byteLength));
        at += static_cast<std::size_t>(byteLength);
        if (version == IndexVersion::Utf16) {
            return utf16LeToUtf8(stored);
        }
        return std::string(reinterpret_cast<const char*>(stored.data()), stored.size());
    }

    bool skip(std::size_t count, const char* what) {
        if (!bytes.holds(at, count)) {
            fail(std::string(what) + " passes the record's end");
            return false;
        }
        at += count;
        return true;
    }

    std::size_t position() const { return at; }
    const std::string& problem() const { return firstProblem; }
    void fail(std::string text) {
        // Later problems are ignored, so the text reported is the one that broke the walk.
        if (firstProblem.empty()) {
            firstProblem = std::move(text);
        }
    }

private:
    const ByteView& bytes;
    std::size_t at;
    IndexVersion version;
    std::string firstProblem;
};

IndexRecordParse noRecord(std::string problem) {
    return {std::nullopt, std::move(problem)};
}

} // namespace

std::optional<IndexVersion> indexVersionOf(const ByteView& indexStart) {
    if (indexStart.matches(0, mail::indexSignature)) {
        return IndexVersion::SingleByte;
    }
    if (indexStart.matches(0, mail::indexSignatureV5)) {
        return IndexVersion::Utf16;
    }
    return std::nullopt;
}

IndexRecordParse parseIndexRecord(const ByteView& record, IndexVersion version) {
    if (!record.matches(mail::recordConstantOffset, mail::recordConstant)) {
        return noRecord("no record constant at offset 4");
    }
    const std::optional<std::uint8_t> state = record.get8u(mail::recordStateOffset);
    // A record too short to hold a state byte gives an empty value, which equals neither state, so
    // it is rejected here and reported as 0.
    if (state != mail::recordStateMail && state != mail::recordStateDeleted) {
        return noRecord("state byte " + std::to_string(state.value_or(0)) +
                        " is neither a mail (1) nor a deleted mail (2)");
    }
    IndexRecord fields;
    fields.isDeleted = state == mail::recordStateDeleted;
    RecordCursor cursor(record, mail::recordTextsOffset, version);
    if (!record.holds(0, mail::recordTextsOffset)) {
        return noRecord("shorter than its fixed part");
    }
    // Every read depends on the one before it, so the first failure skips the rest. A value in
    // `server` therefore means all earlier values are set, which the dereferences below rely on.
    const std::optional<std::string> to = cursor.text("To");
    const std::optional<std::string> from = to ? cursor.text("From") : std::nullopt;
    const std::optional<std::string> subject = from ? cursor.text("Subject") : std::nullopt;
    const std::optional<std::uint32_t> sent = subject ? cursor.number("sent time") : std::nullopt;
    const std::optional<std::uint32_t> received =
        sent ? cursor.number("received time") : std::nullopt;
    const bool timesRead = received && cursor.skip(4, "the bytes after the times");
    const std::optional<std::string> server = timesRead ? cursor.text("POP server") : std::nullopt;
    if (!server || !cursor.skip(mail::recordBeforeMarkerSize, "the bytes before the marker")) {
        return noRecord(cursor.problem());
    }
    const std::size_t markerAt = cursor.position();
    // The size test comes first so that the subtraction cannot wrap. With a 200-byte record, the
    // texts must end at byte 184, 16 before the end; ending earlier or later rejects the record
    // even if every length fitted.
    if (record.size() < mail::recordFromMarkerSize ||
        markerAt != record.size() - mail::recordFromMarkerSize) {
        return noRecord("its texts end " + std::to_string(markerAt) +
                        " bytes in, not where its marker stands");
    }
    if (!record.matches(markerAt, mail::recordMarker)) {
        return noRecord("no marker where its texts end");
    }
    fields.to = *to;
    fields.from = *from;
    fields.subject = *subject;
    fields.sentTime = *sent;
    fields.receivedTime = *received;
    // Both numbers are passed on as stored, without comparing them with the message file.
    fields.messageSize = record.get32u(markerAt + mail::recordLengthOffset).value_or(0);
    fields.messageOffset = record.get32u(markerAt + mail::recordFieldsSize).value_or(0);
    return {std::move(fields), {}};
}

} // namespace kelvane
