#include "export/MailWeave.h"

#include "export/MimeHeader.h"
#include "export/StoredAttachment.h"
#include "export/TransferEncoding.h"

#include <algorithm>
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
    std::size_t firstBodyLine = 0;
    bool isOutsideParts = false; // after a closing boundary
};

// One file named by placeholders, read at its first placeholder.
struct NamedFile {
    StoredAttachment attachment;
    bool isWoven = false;
    bool isReported = false; // said missing, refused or not read
};

class Weaver {
public:
    Weaver(std::string_view mail, StoreFolder* store) : mail(mail), store(store) {}

    WovenMail run() {
        result.bytes.reserve(mail.size());
        std::size_t at = headerBlock(0);
        while (at < mail.size()) {
            const Line line = lineAt(mail, at);
            if (isPlaceholder(line.content)) {
                placeholder(at, line);
            } else {
                result.bytes.append(mail.substr(at, line.next - at));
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
        return std::move(result);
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
            file.attachment = readStoredAttachment(*store, name);
        }
        return files.emplace(std::string(name), std::move(file)).first->second;
    }

    // Copies the header block starting at `start` with its blank line, mending its boundary
    // and adding base64 where its body is a file the part names no encoding for. Where its
    // body starts.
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
        for (const HeaderField& field : mimeHeaderFields(block)) {
            const std::size_t valueOffset =
                static_cast<std::size_t>(field.value.data() - block.data());
            if (equalsIgnoringCase(field.name, "Content-Transfer-Encoding")) {
                part.namesEncoding = true;
                part.encoding = transferEncodingNamed(field.value);
            } else if (equalsIgnoringCase(field.name, "Content-Type")) {
                if (std::optional<ParameterSpan> named = findParameter(field.value, "boundary")) {
                    addBoundary(named->value);
                } else if (std::optional<ParameterSpan> stored =
                               findParameter(field.value, "imbndary")) {
                    if (std::optional<std::string> used = boundaryUsedFrom(bodyStart)) {
                        boundaryAt = valueOffset + stored->nameOffset;
                        boundaryEnd = valueOffset + stored->endOffset;
                        usedBoundary = *used;
                        addBoundary(*used);
                    }
                }
            }
        }

        if (boundaryAt) {
            result.bytes.append(block.substr(0, *boundaryAt));
            result.bytes.append("boundary=\"").append(usedBoundary).append("\"");
            result.bytes.append(block.substr(boundaryEnd));
        } else {
            result.bytes.append(block);
        }
        if (hasBlankLine && !part.namesEncoding && bodyStart < mail.size()) {
            const Line first = lineAt(mail, bodyStart);
            const NamedFile* file = isPlaceholder(first.content)
                                        ? &namedFile(first.content.substr(placeholderPrefix.size()))
                                        : nullptr;
            // A file woven in already stays a placeholder here: its part says nothing new.
            if (file != nullptr && !file->isWoven &&
                file->attachment.outcome == StoredAttachmentOutcome::Read) {
                result.bytes.append("Content-Transfer-Encoding: base64").append(line.terminator);
                part.encodingAdded = true;
            }
        }
        if (hasBlankLine) {
            result.bytes.append(mail.substr(at, bodyStart - at));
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
        result.placeholdersLeft.push_back(shownName(name) + ": " + std::string(why));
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
        const bool isFirstReport = !std::exchange(file.isReported, true);
        const std::optional<TransferEncoding> encoding = encodingAt(at);
        std::string_view why;
        switch (file.attachment.outcome) {
        case StoredAttachmentOutcome::Read:
            why = file.isWoven          ? "the file is woven in at its first placeholder"
                  : part.isOutsideParts ? "it stands after the mail's last part"
                  : encoding            ? std::string_view()
                  : part.namesEncoding
                      ? "its part names a transfer encoding this writer does not know"
                      : "its part names no transfer encoding and holds more "
                        "than the placeholder";
            break;
        case StoredAttachmentOutcome::Missing:
            if (isFirstReport) {
                result.missingAttachments.push_back(shownName(name));
            }
            result.bytes.append(original);
            return;
        case StoredAttachmentOutcome::Refused:
        case StoredAttachmentOutcome::NotRead:
            if (isFirstReport) {
                leave(name, file.attachment.reason);
            }
            result.bytes.append(original);
            return;
        }
        if (!why.empty()) {
            leave(name, why);
            result.bytes.append(original);
            return;
        }
        const std::string_view lineEnd = line.terminator.empty() ? "\r\n" : line.terminator;
        const std::string& bytes = file.attachment.bytes;
        switch (*encoding) {
        case TransferEncoding::Base64:
            result.bytes.append(base64Lines(bytes, lineEnd));
            break;
        case TransferEncoding::QuotedPrintable:
            result.bytes.append(quotedPrintable(bytes, lineEnd));
            break;
        case TransferEncoding::Identity:
            result.bytes.append(bytes);
            break;
        }
        result.bytes.append(line.terminator);
        file.isWoven = true;
        file.attachment.bytes = std::string(); // woven once: its memory is given back
        ++result.attachmentsWoven;
    }

    std::string_view mail;
    StoreFolder* store;
    WovenMail result;
    PartState part;
    std::vector<std::string> boundaries;
    std::map<std::string, NamedFile, std::less<>> files;
};

} // namespace

std::string shownName(std::string_view name) {
    if (name.size() <= shownNameLimit) {
        return std::string(name);
    }
    return std::string(name.substr(0, shownNameLimit)) + "... (" + std::to_string(name.size()) +
           " bytes)";
}

WovenMail weaveMail(std::string_view mail, StoreFolder* store) {
    if (mail.find(placeholderPrefix) == std::string_view::npos) {
        WovenMail unchanged;
        unchanged.bytes = std::string(mail);
        return unchanged;
    }
    return Weaver(mail, store).run();
}

} // namespace kelvane
