// Just enough JSON for the command line's --json output: escaped strings, numbers, nesting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::cli {

// The text as a JSON string literal, quotes included. Bytes that are not valid UTF-8 are
// written as \u00XX so that the output stays valid JSON whatever the input held.
std::string jsonString(std::string_view text);

class JsonObject {
public:
    JsonObject& field(std::string_view name, std::string_view text);
    JsonObject& field(std::string_view name, const char* text) {
        return field(name, std::string_view(text));
    }
    JsonObject& field(std::string_view name, std::int64_t number);
    JsonObject& field(std::string_view name, std::uint64_t number);
    JsonObject& field(std::string_view name, int number) {
        return field(name, static_cast<std::int64_t>(number));
    }
    JsonObject& field(std::string_view name, bool value);
    // A value that is already JSON (an array or an object).
    JsonObject& rawField(std::string_view name, std::string_view json);
    std::string str() const { return "{" + body + "}"; }

private:
    void key(std::string_view name);
    std::string body;
};

// Joins JSON values into an array.
class JsonArray {
public:
    JsonArray& add(std::string_view json);
    std::string str() const { return "[" + body + "]"; }

private:
    std::string body;
};

// A path field; a path that is no UTF-8 also gets `<name>Bytes`, its exact bytes in base64, so
// that a script can open every file it is told about.
void pathField(JsonObject& object, std::string_view name, const std::string& path);

} // namespace kelvane::cli
