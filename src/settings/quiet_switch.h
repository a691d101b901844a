#pragma once
// The quiet switch of msiexec's arguments, which hides the launcher's own
// progress window too.

namespace vexa {

// True when text holds /q (not followed by another letter) or /qn, outside
// double quotes; /qb, /qr and /quiet are msiexec's other UI levels.
bool HasQuietSwitch(const char* text);

}  // namespace vexa
