#include "format/code_pages.h"

namespace vexa {

namespace {

// The ANSI code page of a language other than the Western ones, by its
// primary language (the LANGID's low ten bits).
struct LanguageCodePage {
    uint8_t primaryLanguage;
    uint16_t codePage;
};
constexpr LanguageCodePage kLanguageCodePages[] = {
    {0x05, 1250}, {0x0E, 1250}, {0x15, 1250}, {0x18, 1250}, {0x1A, 1250}, {0x1B, 1250}, {0x1C, 1250}, {0x24, 1250},
    {0x02, 1251}, {0x19, 1251}, {0x22, 1251}, {0x23, 1251}, {0x2F, 1251}, {0x3F, 1251}, {0x08, 1253}, {0x1F, 1254},
    {0x0D, 1255}, {0x01, 1256}, {0x20, 1256}, {0x29, 1256}, {0x25, 1257}, {0x26, 1257}, {0x27, 1257}, {0x2A, 1258},
    {0x1E, 874},  {0x11, 932},  {0x12, 949},
};

bool isSeparator(char letter) { return letter == ',' || letter == ';'; }

}  // namespace

uint32_t codePageOfCharSet(int charSet) {
    for (const CharSetCodePage& row : kCharSetCodePages)
        if (row.charSet == charSet) return row.codePage;
    return 0;
}

uint32_t codePageOfLanguage(int langId) {
    const int primary = langId & 0x3FF;
    if (primary == 0x04) return (langId >> 10) == 2 || (langId >> 10) == 4 ? 936 : 950;   // PRC, Singapore
    for (const LanguageCodePage& row : kLanguageCodePages)
        if (row.primaryLanguage == primary) return row.codePage;
    return 1252;
}

uint32_t codePageOfLanguageEntry(const char* entry) {
    while (*entry != '\0' && !isSeparator(*entry)) ++entry;
    if (*entry == '\0') return 0;
    int langId = 0;
    int digits = 0;
    for (++entry; *entry != '\0' && !isSeparator(*entry); ++entry, ++digits) {
        if (*entry < '0' || *entry > '9' || digits == 5) return 0;
        langId = langId * 10 + (*entry - '0');
    }
    return digits > 0 ? codePageOfLanguage(langId) : 0;
}

}  // namespace vexa
