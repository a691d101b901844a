#include "settings/quiet_switch.h"

#include "settings/command_words.h"

namespace vexa {

namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isLevelModifier(char c) { return c == '+' || c == '-' || c == '!'; }

// The level a whole word names, or None when the word is no UI level.
InstallerUiLevel levelOfWord(const char* word, const char* end) {
    if (end - word < 2 || word[0] != '/' || (word[1] | 0x20) != 'q') return InstallerUiLevel::None;
    const char* p = word + 2;
    InstallerUiLevel level = InstallerUiLevel::NoUi;
    if (p < end) {
        switch (*p | 0x20) {
            case 'n': level = InstallerUiLevel::NoUi; ++p; break;
            case 'b': level = InstallerUiLevel::Basic; ++p; break;
            case 'r': level = InstallerUiLevel::Reduced; ++p; break;
            case 'f': level = InstallerUiLevel::Full; ++p; break;
            default: break;
        }
    }
    while (p < end && isLevelModifier(*p)) ++p;
    return p == end ? level : InstallerUiLevel::None;
}

}  // namespace

bool hasQuietSwitch(const char* text) {
    if (!text) return false;
    bool quiet = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') ++p;
            if (*p) ++p;
            continue;
        }
        if (*p == '/' && (p[1] == 'q' || p[1] == 'Q')) {
            unsigned char after = p[2];
            if (after == 'n' || after == 'N' || !IsAsciiLetter(after)) quiet = true;
        }
        ++p;
    }
    return quiet;
}

InstallerUiLevel installerUiLevelOf(const char* args) {
    InstallerUiLevel last = InstallerUiLevel::None;
    for (const char* word = wordAt(args); word; word = wordAt(wordEnd(word))) {
        InstallerUiLevel level = levelOfWord(word, wordEnd(word));
        if (level != InstallerUiLevel::None) last = level;
    }
    return last;
}

}  // namespace vexa
