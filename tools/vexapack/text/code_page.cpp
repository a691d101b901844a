#include "text/code_page.h"

#include <cstdio>

#include "format/code_pages.h"
#include "pack_error.h"
#include "text/unicode.h"

namespace vexapack {

namespace {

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

int codePageOfCharSet(int charSet) { return static_cast<int>(vexa::codePageOfCharSet(charSet)); }

int codePageOfLanguage(int langId) { return static_cast<int>(vexa::codePageOfLanguage(langId)); }

int codePageOfLanguageEntry(const std::string& entry) {
    return static_cast<int>(vexa::codePageOfLanguageEntry(entry.c_str()));
}

bool isKnownCodePage(int codePage) {
    for (const vexa::CharSetCodePage& row : vexa::kCharSetCodePages)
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
    for (const vexa::CharSetCodePage& row : vexa::kCharSetCodePages) list += (list.empty() ? "" : ", ") + std::to_string(row.codePage);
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
