/*
 * Splits a mail's header block into fields and reads parameters out of their values. The fields
 * are views into the caller's text, folds and line ends included, so that text must outlive them
 * and offsets can be computed from their pointers. Copies are made only where a value is unfolded
 * or a parameter is taken out. Names are compared without regard to case.
 */
#include "export/MimeHeader.h"

#include <algorithm>
#include <cctype>

namespace kelvane {

namespace {

char lowered(char c) {
    // The cast matters: tolower is undefined for negative values, which a byte above 0x7F has
    // where char is signed.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowered(x) == lowered(y);
           });
}

std::string_view headerBlockOf(std::string_view mail) {
    for (std::size_t at = 0; at < mail.size();) {
        const std::size_t newline = mail.find('\n', at);
        if (newline == std::string_view::npos) {
            break;
        }
        const std::string_view line = mail.substr(at, newline - at);
        if (line.empty() || line == "\r") {
            // The block keeps the line end of its last field but not the blank line; a mail that
            // starts with a blank line has an empty block. With no blank line at all, the whole
            // mail counts as header.
            return mail.substr(0, at);
        }
        at = newline + 1;
    }
    return mail;
}

std::vector<HeaderField> mimeHeaderFields(std::string_view block) {
    std::vector<HeaderField> fields;
    std::size_t lineStart = 0;
    while (lineStart < block.size()) {
        const std::size_t newline = block.find('\n', lineStart);
        const std::size_t lineEnd = newline == std::string_view::npos ? block.size() : newline + 1;
        const std::string_view line = block.substr(lineStart, lineEnd - lineStart);
        if (!line.empty() && isBlank(line.front())) {
            // A continuation: the value of the field before it reaches to here.
            if (!fields.empty()) {
                // The value is widened in place, so it stays one contiguous view with the fold
                // inside it. A continuation before the first field belongs to nothing and is
                // dropped.
                HeaderField& last = fields.back();
                const std::size_t valueStart =
                    static_cast<std::size_t>(last.value.data() - block.data());
                last.value = block.substr(valueStart, lineEnd - valueStart);
            }
        } else if (const std::size_t colon = line.find(':');
                   colon != std::string_view::npos && colon > 0 &&
                   std::none_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                                [](char c) { return isBlank(c) || isLineBreak(c); })) {
            // For "To: x\r\n" at offset 10 the name is "To" and the value the 4 bytes " x\r\n"
            // from offset 13. A blank before the colon rules a line out, which also keeps an mbox
            // "From " line with its time of day from passing as a field.
            fields.push_back({line.substr(0, colon),
                              block.substr(lineStart + colon + 1, lineEnd - lineStart - colon - 1),
                              lineStart});
        }
        lineStart = lineEnd;
    }
    return fields;
}

std::optional<HeaderField> findField(std::string_view block, std::string_view name) {
    // The first field of that name wins when it is repeated.
    for (const HeaderField& field : mimeHeaderFields(block)) {
        if (equalsIgnoringCase(field.name, name)) {
            return field;
        }
    }
    return std::nullopt;
}

std::string unfoldedValue(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        // Only the line breaks go; the blank that began the continuation stays, so "a\r\n b" reads
        // "a b".
        if (!isLineBreak(c)) {
            text.push_back(c);
        }
    }
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<ParameterSpan> findParameter(std::string_view value, std::string_view name) {
    // The bound leaves room for the '=' after the name. The name must open the value or follow a
    // ';', a blank or a line break, so "boundary" is not found within "x-boundary=".
    for (std::size_t at = 0; at + name.size() < value.size(); ++at) {
        if (value[at + name.size()] != '=' ||
            !equalsIgnoringCase(value.substr(at, name.size()), name) ||
            (at > 0 && value[at - 1] != ';' && !isBlank(value[at - 1]) &&
             !isLineBreak(value[at - 1]))) {
            continue;
        }
        // Offsets count from the start of `value` and span the name through any closing quote, so
        // a caller can replace the whole parameter. In `; boundary="ab"` they are 2 and 15, with
        // the value ab.
        ParameterSpan found;
        found.nameOffset = at;
        std::size_t position = at + name.size() + 1;
        if (position < value.size() && value[position] == '"') {
            const std::size_t close = value.find('"', position + 1);
            if (close == std::string_view::npos) {
                return std::nullopt; // an unclosed quote names nothing
            }
            found.value = std::string(value.substr(position + 1, close - position - 1));
            found.endOffset = close + 1;
        } else {
            // An unquoted value may be empty, as in "name=;", and is still found.
            const std::size_t end = value.find_first_of("; \t\r\n", position);
            found.endOffset = end == std::string_view::npos ? value.size() : end;
            found.value = std::string(value.substr(position, found.endOffset - position));
        }
        return found;
    }
    return std::nullopt;
}

} // namespace kelvane
