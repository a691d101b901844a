#pragma once
// The two number forms that settings are written in: a decimal as the
// launcher has always parsed it, and a runtime version "a.b.c.d".

#include <cstdint>

#include "base/decimal_text.h"

namespace vexa {

struct RequiredVersion {
    uint32_t ms = 0;
    uint32_t ls = 0;
};

// "major.minor.build.revision"; missing numbers count as 0.
RequiredVersion parseRequiredVersion(const char* text);

}  // namespace vexa
