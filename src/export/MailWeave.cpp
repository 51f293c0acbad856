#include "export/MailWeave.h"

#include "export/MimeHeader.h"
#include "export/StoredAttachment.h"
#include "export/TransferEncoding.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

namespace kelvane {

namespace {

// RFC 2046: a boundary is 1 to 70 of these characters and does not end in a blank.
constexpr std::size_t maxBoundaryLength = 70;
constexpr std::size_t maxBoundaries = 64;
constexpr std::string_view boundaryCharacters =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'()+_,-./:=? ";
// 57 bytes are one base64 line of 76 characters: a file is read in whole lines.
constexpr std::size_t readChunkBytes = 57 * 1024;
// The woven mail goes to the sink in pieces of about this size.
constexpr std::size_t sinkPieceBytes = 1 << 16;

struct Line {
    std::string_view content;    // without its line end
    std::string_view terminator; // "\r\n", "\n" or empty at the mail's end
    std::size_t next = 0;        // where the next line starts
};

Line lineAt(std::string_view mail, std::size_t at) {
    const std::size_t newline = mail.find('\n', at);
    if (newline == std::string_view::npos) {
        return {mail.substr(at), {}, mail.size()};
    }
    const bool crlf = newline > at && mail[newline - 1] == '\r';
    const std::size_t contentEnd = crlf ? newline - 1 : newline;
    return {mail.substr(at, contentEnd - at), mail.substr(contentEnd, newline + 1 - contentEnd),
            newline + 1};
}

bool isPlaceholder(std::string_view content) {
    return content.starts_with(placeholderPrefix);
}

bool isValidBoundary(std::string_view boundary) {
    return !boundary.empty() && boundary.size() <= maxBoundaryLength && boundary.back() != ' ' &&
           boundary.find_first_not_of(boundaryCharacters) == std::string_view::npos;
}

// What the weave knows of the part whose body it is in.
struct PartState {
    bool namesEncoding = false;
    std::optional<TransferEncoding> encoding; // unset when named but unknown, or not named
    bool encodingAdded = false;               // base64 added to the part's header
    bool isLeftOutHere = false; // its first body line's file is left out: the part is a text
    std::size_t firstBodyLine = 0;
    bool isOutsideParts = false; // after a closing boundary
};

// One file named by placeholders, looked up at its first placeholder.
struct NamedFile {
    StoredAttachment attachment;
    bool isWoven = false;
};

// Problem lines, each kept once with how often it was said, in the order first said.
class FoldedLines {
public:
    void add(std::string line) {
        const auto [known, isNew] = index.try_emplace(std::move(line), counts.size());
        if (isNew) {
            order.push_back(&known->first);
            counts.push_back(1);
        } else {
            ++counts[known->second];
        }
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> lines;
        lines.reserve(order.size());
        for (std::size_t at = 0; at < order.size(); ++at) {
            lines.push_back(counts[at] == 1
                                ? *order[at]
                                : *order[at] + " (" + std::to_string(counts[at]) + " times)");
        }
        return lines;
    }

private:
    std::map<std::string, std::size_t, std::less<>> index;
    std::vector<const std::string*> order; // the map's keys, which stay where they are
    std::vector<std::size_t> counts;
};

class StringSink final : public MailSink {
public:
    explicit StringSink(std::string& bytes) : bytes(bytes) {}
    void write(std::string_view piece) override { bytes.append(piece); }

private:
    std::string& bytes;
};

bool isContentField(std::string_view fieldName) {
    constexpr std::string_view prefix = "Content-";
    return fieldName.size() >= prefix.size() &&
           equalsIgnoringCase(fieldName.substr(0, prefix.size()), prefix);
}

class Weaver {
public:
    Weaver(std::string_view mail, StoreFolder* store, MailSink& sink, const WeaveLimits& limits)
        : mail(mail), store(store), sink(sink), limits(limits) {}

    WeaveReport run() {
        std::size_t at = headerBlock(0);
        while (at < mail.size()) {
            const Line line = lineAt(mail, at);
            if (isPlaceholder(line.content)) {
                placeholder(at, line);
            } else {
                emit(mail.substr(at, line.next - at));
                if (const std::optional<bool> closing = boundaryLine(line.content)) {
                    if (*closing) {
                        part = PartState{};
                        part.isOutsideParts = true;
                    } else {
                        at = headerBlock(line.next);
                        continue;
                    }
                }
            }
            at = line.next;
        }
        flush();
        report.missingAttachments = missing.texts();
        report.placeholdersLeft = left.texts();
        report.attachmentsLeftOut = leftOut.texts();
        report.readFailures = readFailures.texts();
        return std::move(report);
    }

private:
    // Nothing for a line that is no boundary of this mail; true for a closing one.
    std::optional<bool> boundaryLine(std::string_view content) const {
        if (!content.starts_with("--")) {
            return std::nullopt;
        }
        const std::string_view rest = content.substr(2);
        for (const std::string& boundary : boundaries) {
            if (!rest.starts_with(boundary)) {
                continue;
            }
            std::string_view tail = rest.substr(boundary.size());
            const bool closing = tail.starts_with("--");
            if (closing) {
                tail.remove_prefix(2);
            }
            if (tail.find_first_not_of(" \t") == std::string_view::npos) {
                return closing;
            }
        }
        return std::nullopt;
    }

    // The boundary a body really uses: its first line beginning with "--".
    std::optional<std::string> boundaryUsedFrom(std::size_t bodyStart) const {
        for (std::size_t at = bodyStart; at < mail.size();) {
            const Line line = lineAt(mail, at);
            if (line.content.starts_with("--") && !isPlaceholder(line.content)) {
                std::string_view boundary = line.content.substr(2);
                boundary = boundary.substr(0, boundary.find_last_not_of(" \t") + 1);
                if (isValidBoundary(boundary)) {
                    return std::string(boundary);
                }
                return std::nullopt;
            }
            at = line.next;
        }
        return std::nullopt;
    }

    NamedFile& namedFile(std::string_view name) {
        const auto known = files.find(name);
        if (known != files.end()) {
            return known->second;
        }
        NamedFile file;
        if (store != nullptr) {
            file.attachment = findStoredAttachment(*store, name);
        }
        return files.emplace(std::string(name), std::move(file)).first->second;
    }

    // Whether weaving `byteCount` more bytes would take the mail past its limit.
    bool passesLimit(std::uint64_t byteCount) const {
        return byteCount > limits.wovenBytesLimit -
                               std::min(report.attachmentBytesWoven, limits.wovenBytesLimit);
    }

    // Copies the header block starting at `start` with its blank line, mending its boundary
    // and adding base64 where its body is a file the part names no encoding for. A part whose
    // body is a file left out for the limit becomes a text part: its Content- fields give way
    // to those of the text that says so. Where its body starts.
    std::size_t headerBlock(std::size_t start) {
        std::size_t at = start;
        Line line{};
        while (at < mail.size()) {
            line = lineAt(mail, at);
            if (line.content.empty()) {
                break;
            }
            if (isPlaceholder(line.content)) {
                leave(line.content.substr(placeholderPrefix.size()), "it stands in a header");
            }
            at = line.next;
        }
        const std::string_view block = mail.substr(start, at - start);
        const bool hasBlankLine = at < mail.size();
        const std::size_t bodyStart = hasBlankLine ? line.next : mail.size();

        part = PartState{};
        part.firstBodyLine = bodyStart;
        std::optional<std::size_t> boundaryAt; // the imbndary parameter's offset in the block
        std::size_t boundaryEnd = 0;
        std::string usedBoundary;
        bool declaresParts = false;
        const std::vector<HeaderField> fields = mimeHeaderFields(block);
        for (const HeaderField& field : fields) {
            const std::size_t valueOffset =
                static_cast<std::size_t>(field.value.data() - block.data());
            if (equalsIgnoringCase(field.name, "Content-Transfer-Encoding")) {
                part.namesEncoding = true;
                part.encoding = transferEncodingNamed(field.value);
            } else if (equalsIgnoringCase(field.name, "Content-Type")) {
                if (std::optional<ParameterSpan> named = findParameter(field.value, "boundary")) {
                    addBoundary(named->value);
                    declaresParts = true;
                } else if (std::optional<ParameterSpan> stored =
                               findParameter(field.value, "imbndary")) {
                    if (std::optional<std::string> used = boundaryUsedFrom(bodyStart)) {
                        boundaryAt = valueOffset + stored->nameOffset;
                        boundaryEnd = valueOffset + stored->endOffset;
                        usedBoundary = *used;
                        addBoundary(*used);
                        declaresParts = true;
                    }
                }
            }
        }

        // The file the body's first line names, when it is to be woven right there. A file
        // woven in already stays a placeholder: its part says nothing new.
        const NamedFile* bodyFile = nullptr;
        if (hasBlankLine && bodyStart < mail.size()) {
            const Line first = lineAt(mail, bodyStart);
            if (isPlaceholder(first.content)) {
                const NamedFile& named = namedFile(first.content.substr(placeholderPrefix.size()));
                if (!named.isWoven && named.attachment.outcome == StoredAttachmentOutcome::Found &&
                    (!part.namesEncoding || part.encoding)) {
                    bodyFile = &named;
                }
            }
        }
        // A multipart's own header stays: a placeholder in its preamble is left as it stands.
        if (bodyFile != nullptr && passesLimit(bodyFile->attachment.byteSize) && !declaresParts) {
            std::size_t kept = 0;
            for (const HeaderField& field : fields) {
                if (isContentField(field.name)) {
                    emit(block.substr(kept, field.offset - kept));
                    kept = static_cast<std::size_t>(field.value.data() + field.value.size() -
                                                    block.data());
                }
            }
            emit(block.substr(kept));
            emit("Content-Type: text/plain; charset=utf-8");
            emit(line.terminator);
            emit("Content-Transfer-Encoding: quoted-printable");
            emit(line.terminator);
            part.isLeftOutHere = true;
            part.namesEncoding = true;
            part.encoding = TransferEncoding::QuotedPrintable;
        } else {
            if (boundaryAt) {
                emit(block.substr(0, *boundaryAt));
                emit("boundary=\"");
                emit(usedBoundary);
                emit("\"");
                emit(block.substr(boundaryEnd));
            } else {
                emit(block);
            }
            if (bodyFile != nullptr && !part.namesEncoding &&
                !passesLimit(bodyFile->attachment.byteSize)) {
                emit("Content-Transfer-Encoding: base64");
                emit(line.terminator);
                part.encodingAdded = true;
            }
        }
        if (hasBlankLine) {
            emit(mail.substr(at, bodyStart - at));
        }
        return bodyStart;
    }

    // Every body line is compared with the boundaries: a mail declaring thousands would make
    // that quadratic, and no real mail nests this deep.
    void addBoundary(const std::string& boundary) {
        if (boundaries.size() < maxBoundaries &&
            std::find(boundaries.begin(), boundaries.end(), boundary) == boundaries.end()) {
            boundaries.push_back(boundary);
        }
    }

    void leave(std::string_view name, std::string_view why) {
        left.add(shownName(name) + ": " + std::string(why));
    }

    std::optional<TransferEncoding> encodingAt(std::size_t at) const {
        if (part.encoding) {
            return part.encoding;
        }
        if (part.encodingAdded && at == part.firstBodyLine) {
            return TransferEncoding::Base64;
        }
        return std::nullopt;
    }

    void placeholder(std::size_t at, const Line& line) {
        const std::string_view name = line.content.substr(placeholderPrefix.size());
        const std::string_view original = mail.substr(at, line.next - at);
        NamedFile& file = namedFile(name);
        const std::optional<TransferEncoding> encoding = encodingAt(at);
        std::string_view why;
        switch (file.attachment.outcome) {
        case StoredAttachmentOutcome::Found:
            why = file.isWoven          ? "the file is woven in at its first placeholder"
                  : part.isOutsideParts ? "it stands after the mail's last part"
                  : encoding            ? std::string_view()
                  : part.namesEncoding
                      ? "its part names a transfer encoding this writer does not know"
                      : "its part names no transfer encoding and holds more "
                        "than the placeholder";
            break;
        case StoredAttachmentOutcome::Missing:
            missing.add(shownName(name));
            emit(original);
            return;
        case StoredAttachmentOutcome::Refused:
        case StoredAttachmentOutcome::NotRead:
            leave(name, file.attachment.reason);
            emit(original);
            return;
        }
        if (!why.empty()) {
            leave(name, why);
            emit(original);
            return;
        }
        const std::string_view lineEnd = line.terminator.empty() ? "\r\n" : line.terminator;
        const std::uint64_t byteCount = file.attachment.byteSize;
        if (passesLimit(byteCount)) {
            const std::string sizes = " (" + shownByteSize(byteCount) +
                                      ") was left out because the mail would pass " +
                                      shownByteSize(limits.wovenBytesLimit) + " with it";
            leftOut.add(shownName(name) + sizes);
            if (part.isLeftOutHere && at == part.firstBodyLine) {
                emit(quotedPrintable("The attachment " + shownName(name) + sizes + ".", lineEnd));
                emit(line.terminator);
            } else {
                emit(original);
            }
            return;
        }
        if (!weave(file, name, *encoding, lineEnd)) {
            emit(original);
            return;
        }
        emit(line.terminator);
    }

    // Writes the file's bytes in `encoding`, read in chunks as they are written. False, with
    // nothing written, when it cannot be opened; a read that fails midway leaves the file
    // woven up to there, and said.
    bool weave(NamedFile& file, std::string_view name, TransferEncoding encoding,
               std::string_view lineEnd) {
        const OpenedAttachment opened = openStoredAttachment(*store, file.attachment.storeName);
        if (!opened.reader) {
            file.attachment.outcome = StoredAttachmentOutcome::NotRead;
            file.attachment.reason = opened.failure;
            leave(name, opened.failure);
            return false;
        }
        // Read no further than the file was long when it was looked up: that length passed
        // the limit's check.
        const std::uint64_t expected = file.attachment.byteSize;
        TransferEncoder encoder(encoding, lineEnd);
        chunk.resize(readChunkBytes);
        std::uint64_t done = 0;
        std::string failure;
        while (done < expected) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), expected - done));
            const std::optional<std::size_t> got =
                opened.reader->read(chunk.data(), want, &failure);
            if (!got) {
                break;
            }
            if (*got == 0) {
                failure = "the file ended early";
                break;
            }
            encoder.put(std::string_view(chunk.data(), *got), out);
            done += *got;
            if (out.size() >= sinkPieceBytes) {
                flush();
            }
        }
        encoder.finish(out);
        report.attachmentBytesWoven += done;
        if (done < expected) {
            readFailures.add(shownName(name) + ": " + (failure.empty() ? "read error" : failure) +
                             " after " + std::to_string(done) + " of " + std::to_string(expected) +
                             " bytes; the attachment is cut short there");
            file.attachment.outcome = StoredAttachmentOutcome::NotRead;
            file.attachment.reason = "the file could not be read whole";
            return true;
        }
        file.isWoven = true;
        ++report.attachmentsWoven;
        return true;
    }

    // The woven mail is gathered into pieces of about sinkPieceBytes; a larger piece of the
    // mail goes out as it is.
    void emit(std::string_view bytes) {
        if (out.size() + bytes.size() > sinkPieceBytes) {
            flush();
            if (bytes.size() >= sinkPieceBytes) {
                sink.write(bytes);
                return;
            }
        }
        out.append(bytes);
    }

    void flush() {
        if (!out.empty()) {
            sink.write(out);
            out.clear();
        }
    }

    std::string_view mail;
    StoreFolder* store;
    MailSink& sink;
    const WeaveLimits& limits;
    WeaveReport report;
    FoldedLines missing;
    FoldedLines left;
    FoldedLines leftOut;
    FoldedLines readFailures;
    PartState part;
    std::vector<std::string> boundaries;
    std::map<std::string, NamedFile, std::less<>> files;
    std::string out;         // the woven mail not yet given to the sink
    std::vector<char> chunk; // one read of a file
};

} // namespace

std::string shownName(std::string_view name) {
    if (name.size() <= shownNameLimit) {
        return std::string(name);
    }
    return std::string(name.substr(0, shownNameLimit)) + "... (" + std::to_string(name.size()) +
           " bytes)";
}

std::string shownByteSize(std::uint64_t byteCount) {
    constexpr std::string_view units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (byteCount < 1024) {
        return std::to_string(byteCount) + (byteCount == 1 ? " byte" : " bytes");
    }
    std::size_t unit = 0;
    std::uint64_t unitBytes = 1024;
    while (unit + 1 < std::size(units) && byteCount / unitBytes >= 1024) {
        ++unit;
        unitBytes *= 1024;
    }
    const std::uint64_t whole = byteCount / unitBytes;
    const std::uint64_t rest = byteCount % unitBytes;
    std::string text = std::to_string(whole);
    if (rest != 0) {
        text += "." + std::to_string(rest * 10 / unitBytes); // rest * 10 stays below 2^64
    }
    return text + " " + std::string(units[unit]);
}

WeaveReport weaveMail(std::string_view mail, StoreFolder* store, MailSink& sink,
                      const WeaveLimits& limits) {
    if (mail.find(placeholderPrefix) == std::string_view::npos) {
        sink.write(mail);
        return {};
    }
    return Weaver(mail, store, sink, limits).run();
}

WovenMail weaveMail(std::string_view mail, StoreFolder* store, const WeaveLimits& limits) {
    WovenMail woven;
    StringSink sink(woven.bytes);
    static_cast<WeaveReport&>(woven) = weaveMail(mail, store, sink, limits);
    return woven;
}

} // namespace kelvane
