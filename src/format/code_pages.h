#pragma once
// Which Windows code page a stored text is in: the one a CharSet implies for
// the setup's own texts, and the one Windows gives a language's users for the
// texts of that language. vexapack stores by these rules and the launcher
// reads by them, so both walk the same tables.

#include <cstdint>

namespace vexa {

// The user's ANSI code page (CP_ACP): what the Windows 9x family, and a side
// configuration file read through the profile calls, show every text in.
constexpr uint32_t kUserCodePage = 0;

struct CharSetCodePage {
    uint8_t charSet;
    uint16_t codePage;
};

// The Windows character sets and their ANSI code pages.
inline constexpr CharSetCodePage kCharSetCodePages[] = {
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

// The code page that a CharSet value implies; 0 for a character set without one.
uint32_t codePageOfCharSet(int charSet);

// The ANSI code page that Windows gives a user of this LANGID (1250 for
// Polish 1045, 1251 for Russian 1049, ..., 1252 for the Western languages).
uint32_t codePageOfLanguage(int langId);

// The code page of a language entry's first LANGID ("Polski,1045" -> 1250);
// 0 when the entry names none: no separator, or no plain number of at most
// five digits between the first separator and the next.
uint32_t codePageOfLanguageEntry(const char* entry);

}  // namespace vexa
