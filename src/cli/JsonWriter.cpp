/*
 * Writes JSON by appending text, with no tree of values in between. JsonObject and JsonArray each
 * collect their inner text in body, and str() puts the brackets around it, so a nested value has
 * to be complete before the outer one takes it. Names and texts are escaped by jsonString, while
 * rawField and JsonArray::add take their JSON unchecked.
 */
#include "cli/JsonWriter.h"

#include "cli/Utf8.h"

#include <cstdio>

namespace kelvane::cli {

namespace {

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

// An empty body marks the first field, which gets no comma. Names are not compared, so adding one
// twice writes it twice.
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

// The readable field alone would be ambiguous: a path with the single byte E9 and one with C3 A9
// both read back as the same character.
void pathField(JsonObject& object, std::string_view name, const std::string& path) {
    object.field(name, path);
    if (!isUtf8(path)) {
        object.field(std::string(name) + "Bytes", base64(path));
    }
}

} // namespace kelvane::cli
