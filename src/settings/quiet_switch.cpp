/*
 * Walks the text once, skipping quoted stretches; a single match settles the answer.
 */
#include "settings/quiet_switch.h"

namespace vexa {

namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool HasQuietSwitch(const char* text) {
    if (!text) return false;
    bool quiet = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') ++p;
            // An unclosed quote stops at the NUL, which must not be stepped over.
            if (*p) ++p;
            continue;
        }
        if (*p == '/' && (p[1] == 'q' || p[1] == 'Q')) {
            // At worst this is the NUL, no letter, so "/q" at the end counts.
            unsigned char after = p[2];
            if (after == 'n' || after == 'N' || !IsAsciiLetter(after)) quiet = true;
        }
        ++p;
    }
    return quiet;
}

}  // namespace vexa
