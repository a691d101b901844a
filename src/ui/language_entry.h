#pragma once
// One entry of the language list: a display name, then language identifiers
// (LANGIDs), each introduced by a comma or a semicolon, for example
// "German,1031,2055,3079" or "Chinese (PRC);2052".

#include <cstdint>

namespace vexa {

// Cuts entry in place to its display name (everything before the first comma
// or semicolon) and reports whether one of its identifiers equals
// userLanguage, the user's full 16-bit LANGID. An identifier of 0 (also one
// that is not a number) never matches.
bool takeLanguageEntry(char* entry, int32_t userLanguage);

}  // namespace vexa
