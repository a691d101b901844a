#include "format/number_text.h"

#include <cstring>

namespace vexa {

namespace {

// Moves behind the next ".", or to the end of the text when there is none.
const char* afterNextDot(const char* p) {
    const char* dot = std::strchr(p, '.');
    return dot ? dot + 1 : p + std::strlen(p);
}

}  // namespace

RequiredVersion parseRequiredVersion(const char* text) {
    RequiredVersion version;
    const char* p = text;
    version.ms = static_cast<uint32_t>(parseDecimal(p)) << 16;
    p = afterNextDot(p);
    version.ms |= static_cast<uint32_t>(parseDecimal(p));
    p = afterNextDot(p);
    version.ls = static_cast<uint32_t>(parseDecimal(p)) << 16;
    p = afterNextDot(p);
    version.ls |= static_cast<uint32_t>(parseDecimal(p));
    return version;
}

}  // namespace vexa
