#include "cli/JsonWriter.h"

#include <gtest/gtest.h>
#include <string>

namespace kelvane::cli {
namespace {

// Well-formed UTF-8 as the standard's table of byte sequences gives it, written out here on
// its own so that it does not share the writer's reading.
bool isStrictUtf8(std::string_view text) {
    // Goes through unsigned char first: where char is signed, 0xC3 would otherwise become a huge
    // number and match none of the ranges.
    const auto at = [&](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(text[i]));
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned b = at(i);
        std::size_t n = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (b <= 0x7F) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF)
            n = 2;
        else if (b == 0xE0) {
            n = 3;
            // A second byte below 0xA0 would make an overlong form: E0 80 80 spells U+0000 in
            // three bytes.
            lo = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
            n = 3;
        else if (b == 0xED) {
            n = 3;
            // ED A0 80 would be U+D800, the first surrogate, so the second byte stops at 0x9F.
            hi = 0x9F;
        } else if (b == 0xF0) {
            n = 4;
            lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3)
            n = 4;
        else if (b == 0xF4) {
            n = 4;
            hi = 0x8F;
        } else
            return false;
        // The length is tested first, so `at(i + 1)` never reads past the end: for "ok\xE2\x82", i
        // is 2 and n is 3, and 5 exceeds the size of 4.
        if (i + n > text.size() || at(i + 1) < lo || at(i + 1) > hi)
            return false;
        for (std::size_t k = 2; k < n; ++k) {
            if (at(i + k) < 0x80 || at(i + k) > 0xBF)
                return false;
        }
        i += n;
    }
    return true;
}

TEST(JsonWriter, stringsAreAlwaysStrictUtf8) {
    struct Row {
        const char* name;
        std::string input;
        std::string json; // empty: only checked to be strict UTF-8
    };
    const Row rows[] = {
        {"plain", "Carol", "\"Carol\""},
        {"quote, backslash, controls", "a\"b\\c\r\n\t\x1b", "\"a\\\"b\\\\c\\r\\n\\t\\u001b\""},
        {"well-formed accents kept", "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x93\xA7",
         "\"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x93\xA7\""},
        {"a Latin-1 byte", "Zo\xEB", "\"Zo\\u00eb\""},
        {"overlong slash", "\xC0\xAF", "\"\\u00c0\\u00af\""},
        {"overlong three bytes", "\xE0\x80\x80", "\"\\u00e0\\u0080\\u0080\""},
        {"a surrogate", "\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
        {"cut short at the end", "ok\xE2\x82", "\"ok\\u00e2\\u0082\""},
        {"a zero byte", std::string("a\0b", 3), "\"a\\u0000b\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string json = jsonString(row.input);
        EXPECT_TRUE(isStrictUtf8(json));
        EXPECT_EQ(json, row.json);
    }
    // Every byte pair, in every position a header could put it.
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            // The trailing BF 80 can complete a sequence that the pair begins: 41 E2 goes on as E2
            // BF 80, and F1 80 as F1 80 BF 80.
            const std::string input{'x', static_cast<char>(first), static_cast<char>(second),
                                    '\xBF', '\x80'};
            ASSERT_TRUE(isStrictUtf8(jsonString(input))) << first << " " << second;
        }
    }
}

} // namespace
} // namespace kelvane::cli
