#pragma once
// The launcher shows ANSI text, so every text a setup stores is converted
// from the UTF-8 of the INI file to the Windows code page of the setup's
// dialog character set (or the one CodePage names). A character the code
// page cannot show is an error, never a lookalike or a question mark; pure
// ASCII stays byte for byte.
//
// The encoding of one character is the platform's (code_page_iconv.cpp:
// glibc's iconv; code_page_win.cpp: WideCharToMultiByte without best fit),
// each character on its own, so both builds store the same bytes.

#include <cstdint>
#include <string>

#include "format/package_name.h"

namespace vexapack {

// The code page that a CharSet value implies (ANSI_CHARSET 0 -> 1252,
// SHIFTJIS_CHARSET 128 -> 932, ...); 0 for a character set without one.
int codePageOfCharSet(int charSet);

// The ANSI code page that Windows gives a user of this LANGID (1250 for
// Polish 1045, 1251 for Russian 1049, ..., 1252 for the Western languages).
int codePageOfLanguage(int langId);
// The code page of a language entry's first LANGID ("Polski,1045" -> 1250);
// 0 when the entry names none.
int codePageOfLanguageEntry(const std::string& entry);

// Whether vexapack converts to this code page (the ones codePageOfCharSet gives).
bool isKnownCodePage(int codePage);

// The list "874, 932, ..." for messages.
std::string knownCodePages();

// text (UTF-8) in codePage. Throws PackError naming key and the first
// character that codePage cannot show, or the first byte that is not UTF-8.
// codePage 0 (a CharSet without one): only ASCII is accepted.
std::string toCodePage(const std::string& text, int codePage, const std::string& key);

// The lead bytes of a double-byte code page (932, 936, 949, 950); none for
// the others, whose characters are one byte each.
class CodePageLeadBytes final : public vexa::LeadBytes {
public:
    explicit CodePageLeadBytes(int codePage) : codePage_(codePage) {}
    bool isLeadByte(uint8_t byte) const override;

private:
    int codePage_;
};

// The platform's encoding of one Unicode character in codePage; false when
// the code page has no byte sequence that reads back as this character.
bool encodeCharacter(char32_t character, int codePage, std::string& out);

}  // namespace vexapack
