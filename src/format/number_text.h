#pragma once
// The two number forms that settings are written in: a decimal as the
// launcher has always parsed it, and a runtime version "a.b.c.d".

#include <cstdint>

namespace vexa {

// Optional blanks, an optional '-', then digits up to the first non-digit;
// an overlong number wraps as a 32-bit unsigned value would.
int32_t ParseDecimal(const char* text);

struct RequiredVersion {
    uint32_t ms = 0;
    uint32_t ls = 0;
};

// "major.minor.build.revision"; missing numbers count as 0.
RequiredVersion ParseRequiredVersion(const char* text);

}  // namespace vexa
