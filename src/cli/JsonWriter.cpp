#include "cli/JsonWriter.h"

#include <cstdio>

namespace kelvane::cli {

namespace {

// The length of the well-formed UTF-8 sequence at `index`, or 0 when the bytes there are not
// one. Overlong forms, surrogates and values past U+10FFFF are not well formed: a strict
// decoder refuses them, so they are escaped byte by byte like any other stray byte.
std::size_t utf8SequenceLength(std::string_view text, std::size_t index) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(index);
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (length > text.size() - index) {
        return 0;
    }
    if (byteAt(index + 1) < secondLow || byteAt(index + 1) > secondHigh) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byteAt(index + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

void appendEscape(std::string& out, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    out += escape;
}

} // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            appendEscape(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = utf8SequenceLength(text, i); length != 0) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else {
            appendEscape(out, c); // read as Latin-1, the usual 8-bit text of these files
        }
        ++i;
    }
    out += '"';
    return out;
}

void JsonObject::key(std::string_view name) {
    if (!body.empty()) {
        body += ", ";
    }
    body += jsonString(name);
    body += ": ";
}

JsonObject& JsonObject::field(std::string_view name, std::string_view text) {
    key(name);
    body += jsonString(text);
    return *this;
}

JsonObject& JsonObject::field(std::string_view name, std::int64_t number) {
    key(name);
    body += std::to_string(number);
    return *this;
}

JsonObject& JsonObject::field(std::string_view name, std::uint64_t number) {
    key(name);
    body += std::to_string(number);
    return *this;
}

JsonObject& JsonObject::field(std::string_view name, bool value) {
    key(name);
    body += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::rawField(std::string_view name, std::string_view json) {
    key(name);
    body += json;
    return *this;
}

JsonArray& JsonArray::add(std::string_view json) {
    if (!body.empty()) {
        body += ", ";
    }
    body += json;
    return *this;
}

} // namespace kelvane::cli
