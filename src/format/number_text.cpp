#include "format/number_text.h"

#include <cstring>

namespace vexa {

int32_t ParseDecimal(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = *p == '-';
    if (negative) ++p;
    uint32_t value = 0;   // unsigned, so that an overlong number wraps instead of overflowing
    while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

namespace {

// Moves behind the next ".", or to the end of the text when there is none.
const char* AfterNextDot(const char* p) {
    const char* dot = std::strchr(p, '.');
    return dot ? dot + 1 : p + std::strlen(p);
}

}  // namespace

RequiredVersion ParseRequiredVersion(const char* text) {
    RequiredVersion version;
    const char* p = text;
    version.ms = static_cast<uint32_t>(ParseDecimal(p)) << 16;
    p = AfterNextDot(p);
    version.ms |= static_cast<uint32_t>(ParseDecimal(p));
    p = AfterNextDot(p);
    version.ls = static_cast<uint32_t>(ParseDecimal(p)) << 16;
    p = AfterNextDot(p);
    version.ls |= static_cast<uint32_t>(ParseDecimal(p));
    return version;
}

}  // namespace vexa
