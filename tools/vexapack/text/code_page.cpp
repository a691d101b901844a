#include "text/code_page.h"

#include <cstdio>

#include "pack_error.h"
#include "text/unicode.h"

namespace vexapack {

namespace {

struct CharSetCodePage {
    int charSet;
    int codePage;
};

// The Windows character sets and their ANSI code pages.
constexpr CharSetCodePage kCharSets[] = {
    {0, 1252},     // ANSI_CHARSET
    {238, 1250},   // EASTEUROPE_CHARSET
    {204, 1251},   // RUSSIAN_CHARSET
    {161, 1253},   // GREEK_CHARSET
    {162, 1254},   // TURKISH_CHARSET
    {177, 1255},   // HEBREW_CHARSET
    {178, 1256},   // ARABIC_CHARSET
    {186, 1257},   // BALTIC_CHARSET
    {163, 1258},   // VIETNAMESE_CHARSET
    {222, 874},    // THAI_CHARSET
    {128, 932},    // SHIFTJIS_CHARSET
    {134, 936},    // GB2312_CHARSET
    {129, 949},    // HANGUL_CHARSET
    {136, 950},    // CHINESEBIG5_CHARSET
};

bool isDoubleByte(int codePage) { return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950; }

std::string codePointName(char32_t character) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

std::string byteName(unsigned char byte) {
    char name[8];
    std::snprintf(name, sizeof name, "0x%02X", byte);
    return name;
}

}  // namespace

int codePageOfCharSet(int charSet) {
    for (const CharSetCodePage& row : kCharSets)
        if (row.charSet == charSet) return row.codePage;
    return 0;
}

namespace {

// The ANSI code page of a language other than the Western ones, by its
// primary language (the LANGID's low ten bits).
struct LanguageCodePage {
    int primaryLanguage;
    int codePage;
};
constexpr LanguageCodePage kLanguageCodePages[] = {
    {0x05, 1250}, {0x0E, 1250}, {0x15, 1250}, {0x18, 1250}, {0x1A, 1250}, {0x1B, 1250}, {0x1C, 1250}, {0x24, 1250},
    {0x02, 1251}, {0x19, 1251}, {0x22, 1251}, {0x23, 1251}, {0x2F, 1251}, {0x3F, 1251}, {0x08, 1253}, {0x1F, 1254},
    {0x0D, 1255}, {0x01, 1256}, {0x20, 1256}, {0x29, 1256}, {0x25, 1257}, {0x26, 1257}, {0x27, 1257}, {0x2A, 1258},
    {0x1E, 874},  {0x11, 932},  {0x12, 949},
};

}  // namespace

int codePageOfLanguage(int langId) {
    const int primary = langId & 0x3FF;
    if (primary == 0x04) return (langId >> 10) == 2 || (langId >> 10) == 4 ? 936 : 950;   // PRC, Singapore
    for (const LanguageCodePage& row : kLanguageCodePages)
        if (row.primaryLanguage == primary) return row.codePage;
    return 1252;
}

int codePageOfLanguageEntry(const std::string& entry) {
    const size_t separator = entry.find_first_of(",;");
    if (separator == std::string::npos) return 0;
    const std::string digits = entry.substr(separator + 1, entry.find_first_of(",;", separator + 1) - separator - 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return codePageOfLanguage(std::stoi(digits));
}

bool isKnownCodePage(int codePage) {
    for (const CharSetCodePage& row : kCharSets)
        if (row.codePage == codePage) return true;
    return false;
}

bool CodePageLeadBytes::isLeadByte(uint8_t byte) const {
    if (codePage_ == 932) return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    if (codePage_ == 936 || codePage_ == 949 || codePage_ == 950) return byte >= 0x81 && byte <= 0xFE;
    return false;
}

std::string knownCodePages() {
    std::string list;
    for (const CharSetCodePage& row : kCharSets) list += (list.empty() ? "" : ", ") + std::to_string(row.codePage);
    return list;
}

std::string toCodePage(const std::string& text, int codePage, const std::string& key) {
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t character = 0;
        const size_t length = decodeUtf8(text, at, character);
        if (length == 0)
            throw PackError(key + ": byte " + byteName(static_cast<unsigned char>(text[at])) + " at position " +
                            std::to_string(at + 1) + " is not UTF-8; save the INI file as UTF-8");
        const std::string shown = text.substr(at, length);
        at += length;
        // A control character would reach the launcher's window texts and
        // msiexec's command line as it stands; a tab is the one that editors
        // put into values on purpose.
        if ((character < 0x20 && character != '\t') || character == 0x7F)
            throw PackError(key + ": the control character " + codePointName(character) + " at position " +
                            std::to_string(at) + " cannot be stored; remove it from the value");
        if (character < 0x80) {
            result += static_cast<char>(character);
            continue;
        }
        if (codePage == 0)
            throw PackError(key + ": \"" + shown + "\" (" + codePointName(character) +
                            ") needs a code page: this CharSet implies none; name one with CodePage (" +
                            knownCodePages() + ")");
        // C1 controls: some tables pass them through as single bytes and
        // others refuse them; they show nothing either way.
        std::string encoded;
        const bool controlCharacter = character <= 0x9F;
        const bool encodedAsOne = encodeCharacter(character, codePage, encoded) && !encoded.empty() &&
                                  encoded.size() <= (isDoubleByte(codePage) ? 2u : 1u);
        if (controlCharacter || !encodedAsOne)
            throw PackError(key + ": \"" + shown + "\" (" + codePointName(character) +
                            ") cannot be shown in code page " + std::to_string(codePage));
        result += encoded;
    }
    return result;
}

}  // namespace vexapack
