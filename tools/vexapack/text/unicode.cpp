#include "text/unicode.h"

namespace vexapack {

namespace {

constexpr bool isSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDFFF; }
constexpr bool isHighSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDBFF; }
constexpr bool isLowSurrogate(char32_t code) { return code >= 0xDC00 && code <= 0xDFFF; }

}  // namespace

size_t decodeUtf8(std::string_view text, size_t at, char32_t& character) {
    if (at >= text.size()) return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // 0xC0, 0xC1 and 0xF5 up could only start overlong forms or values beyond U+10FFFF.
    const size_t length = lead < 0x80                  ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || length > text.size() - at) return 0;
    char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > kLargestCodePoint || isSurrogate(code)) return 0;
    character = code;
    return length;
}

bool isUtf8(std::string_view text) {
    char32_t character = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = decodeUtf8(text, at, character);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

size_t decodeUtf16(char16_t unit, char16_t next, char32_t& character) {
    if (!isSurrogate(unit)) {
        character = unit;
        return 1;
    }
    if (!isHighSurrogate(unit) || !isLowSurrogate(next)) return 0;
    character = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(next) - 0xDC00);
    return 2;
}

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
        return;
    }
    out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
}

std::string utf8OfUtf16(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char32_t character = kReplacementCharacter;
        const size_t units = decodeUtf16(text[i], i + 1 < text.size() ? text[i + 1] : u'\0', character);
        appendUtf8(out, units ? character : kReplacementCharacter);
        i += units ? units : 1;
    }
    return out;
}

}  // namespace vexapack
