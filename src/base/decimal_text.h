#pragma once
// A decimal number as the launcher has always read one, in its settings and
// in the browsers' proxy values alike.

#include <cstdint>

#include "base/one_copy.h"

namespace vexa {

// Optional blanks, an optional '-', then digits up to the first non-digit;
// an overlong number wraps as a 32-bit unsigned value would. Null reads as 0.
VEXA_ONE_COPY inline int32_t parseDecimal(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (negative) ++p;
    uint32_t value = 0;   // unsigned, so that an overlong number wraps instead of overflowing
    while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace vexa
