// The fields of one header block (a mail's, or a MIME part's), read from untrusted bytes: field
// names and where each value lies, with its folded continuation lines, and the parameters of a
// structured value. Nothing is copied but what a caller asks for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct HeaderField {
    std::string_view name;  // as written, without the colon
    std::string_view value; // after the colon, up to the end of its last continuation line
    std::size_t offset = 0; // of the field's first byte in the block
};

// A mail's header block: up to, not including, its first empty line (all of it when it has
// none).
std::string_view headerBlockOf(std::string_view mail);

// The fields of `block` (header lines up to, not including, the blank line). A line without a
// colon that is no continuation belongs to no field.
std::vector<HeaderField> mimeHeaderFields(std::string_view block);

// The first field named `name` (any letter case).
std::optional<HeaderField> findField(std::string_view block, std::string_view name);

// The value with its line breaks taken out and blanks at both ends trimmed.
std::string unfoldedValue(std::string_view value);

// Where a parameter `name=` (any letter case) starts in a structured value, and its value
// unquoted. Only a name that follows ';' or a blank counts: "xboundary=" is no "boundary=".
struct ParameterSpan {
    std::size_t nameOffset = 0; // in the value given
    std::size_t endOffset = 0;  // just after the parameter's value (and its closing quote)
    std::string value;
};
std::optional<ParameterSpan> findParameter(std::string_view value, std::string_view name);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace kelvane
