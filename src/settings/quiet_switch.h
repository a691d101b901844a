#pragma once
// msiexec's own UI-level switches in its arguments: the quiet switch that
// hides the launcher's progress window too, and the UI level that tells
// whether a person may be asked at all.

#include <cstdint>

namespace vexa {

// True when text holds /q (not followed by another letter) or /qn, outside
// double quotes; /qb, /qr and /quiet are msiexec's other UI levels.
bool hasQuietSwitch(const char* text);

enum class InstallerUiLevel : uint8_t {
    None,      // no UI level of msiexec's
    NoUi,      // /q, /qn with + or -: no dialog at all
    Basic,     // /qb with its + - ! forms: a progress bar, no question
    Reduced,   // /qr
    Full,      // /qf
};

// The last UI-level switch of msiexec's (/q followed by n, b, r or f and
// the modifiers + - !) that stands as a word of its own outside quotes.
InstallerUiLevel installerUiLevelOf(const char* args);

}  // namespace vexa
