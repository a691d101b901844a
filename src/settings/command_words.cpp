#include "settings/command_words.h"

namespace vexa {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char* wordAt(const char* p) {
    while (isWordBreak(*p)) ++p;
    return *p ? p : nullptr;
}

const char* wordEnd(const char* word) {
    bool quoted = false;
    const char* p = word;
    for (; *p && (quoted || !isWordBreak(*p)); ++p)
        if (*p == '"') quoted = !quoted;   // "" inside quotes toggles twice: it stays quoted
    return p;
}

bool WordReader::next(char& c) {
    for (;;) {
        if (*at == '\0') return false;
        if (*at == '"') {
            if (quoted && at[1] == '"') {
                at += 2;
                c = '"';
                return true;
            }
            quoted = !quoted;
            ++at;
            continue;
        }
        if (!quoted && isWordBreak(*at)) return false;
        c = *at++;
        return true;
    }
}

bool WordReader::take(const char* lowerText) {
    WordReader probe = *this;
    for (const char* t = lowerText; *t; ++t) {
        char c;
        if (!probe.next(c) || Lower(c) != *t) return false;
    }
    *this = probe;
    return true;
}

}  // namespace vexa
