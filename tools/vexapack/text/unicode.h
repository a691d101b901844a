#pragma once
// UTF-8 and UTF-16, the one codec of vexapack: the INI file in either form,
// texts checked before they are stored in a code page, the version
// resource's wide texts written and read back. Decoding is strict: overlong
// forms, surrogates coded in UTF-8, values beyond U+10FFFF and cut
// sequences are not characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace vexapack {

constexpr char32_t kLargestCodePoint = 0x10FFFF;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character that starts at text[at] and its length in bytes; 0 (and
// character untouched) when the bytes there are no well-formed UTF-8.
size_t decodeUtf8(std::string_view text, size_t at, char32_t& character);
// Whether every byte of text belongs to a well-formed character.
bool isUtf8(std::string_view text);
// character: a Unicode scalar value (no surrogate, at most U+10FFFF).
void appendUtf8(std::string& out, char32_t character);

// The character of a UTF-16 unit and the unit after it (0 when there is
// none), and how many units it took: 1, 2 for a surrogate pair, 0 for a
// surrogate without its partner.
size_t decodeUtf16(char16_t unit, char16_t next, char32_t& character);
void appendUtf16(std::u16string& out, char32_t character);
// UTF-16 as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string utf8OfUtf16(std::u16string_view text);

}  // namespace vexapack
