// vexapack's UTF-8/UTF-16 codec at its edges: the shortest and longest form
// of each length, overlong forms, surrogates, the largest code point and
// one past it, and sequences cut short.

#include <gtest/gtest.h>

#include <string>

#include "text/unicode.h"

namespace {

TEST(Unicode, Utf8DecodesOnlyWellFormedCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        char32_t character;   // expected; 0 with length 0: refused
        size_t length;
    };
    const Case cases[] = {
        {"NUL", std::string(1, '\0'), 0, 1},
        {"last of one byte", "\x7F", 0x7F, 1},
        {"first of two", "\xC2\x80", 0x80, 2},
        {"last of two", "\xDF\xBF", 0x7FF, 2},
        {"first of three", "\xE0\xA0\x80", 0x800, 3},
        {"last before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
        {"first after the surrogates", "\xEE\x80\x80", 0xE000, 3},
        {"last of three", "\xEF\xBF\xBF", 0xFFFF, 3},
        {"first of four", "\xF0\x90\x80\x80", 0x10000, 4},
        {"the largest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"one past the largest", "\xF4\x90\x80\x80", 0, 0},
        {"a lead past F4", "\xF5\x80\x80\x80", 0, 0},
        {"overlong NUL", "\xC0\x80", 0, 0},
        {"overlong slash", "\xC1\xAF", 0, 0},
        {"overlong of three", "\xE0\x9F\xBF", 0, 0},
        {"overlong of four", "\xF0\x8F\xBF\xBF", 0, 0},
        {"first surrogate", "\xED\xA0\x80", 0, 0},
        {"last surrogate", "\xED\xBF\xBF", 0, 0},
        {"a lone continuation byte", "\x80", 0, 0},
        {"cut after the lead", "\xE2", 0, 0},
        {"cut inside", "\xF0\x9F\x98", 0, 0},
        {"a lead where a continuation belongs", "\xC3\xC3", 0, 0},
        {"FE and FF", "\xFE\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        char32_t character = 0;
        EXPECT_EQ(vexapack::decodeUtf8(c.bytes, 0, character), c.length) << c.what;
        if (c.length) EXPECT_EQ(character, c.character) << c.what;
        EXPECT_EQ(vexapack::isUtf8(c.bytes), c.length == c.bytes.size()) << c.what;
        if (c.length) {
            std::string again;
            vexapack::appendUtf8(again, c.character);
            EXPECT_EQ(again, c.bytes) << c.what;
        }
    }
    // A well-formed text with a cut character at its end is no UTF-8.
    EXPECT_TRUE(vexapack::isUtf8("M\xC3\xBCller \xF0\x9F\x98\x80"));
    EXPECT_FALSE(vexapack::isUtf8("M\xC3\xBCller \xF0\x9F\x98"));
}

TEST(Unicode, Utf16PairsSurrogatesAndReplacesLoneOnes) {
    struct Case {
        const char* what;
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {"plain", u"M\u00FCller", "M\xC3\xBCller"},
        {"last before the surrogates", u"\uD7FF", "\xED\x9F\xBF"},
        {"a pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"the largest code point", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        {"a high surrogate at the end", u"a\xD83D", "a\xEF\xBF\xBD"},
        {"a low surrogate alone", u"\xDE00" u"b", "\xEF\xBF\xBD" "b"},
        {"two high surrogates", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vexapack::utf8OfUtf16(c.units), c.utf8) << c.what;
        if (vexapack::isUtf8(c.utf8) && c.utf8.find("\xEF\xBF\xBD") == std::string::npos) {
            std::u16string again;
            char32_t character = 0;
            for (size_t at = 0; at < c.utf8.size();) {
                at += vexapack::decodeUtf8(c.utf8, at, character);
                vexapack::appendUtf16(again, character);
            }
            EXPECT_EQ(again, c.units) << c.what;
        }
    }
}

}  // namespace
