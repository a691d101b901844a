#pragma once
// The question before an installed other version of the product is removed.

#include <cstddef>

#include "handoff/handoff_phase.h"

namespace vexa {

// Fills the "%s" places of format, in order, with values; any other "%"
// sequence, and a "%s" beyond the values, stays as it stands. The format is
// author's or translator's text, so it is never handed to printf.
void FillTextPlaces(const char* format, const char* const* values, int count, char* buffer, size_t capacity);

// Asks to remove an installed other version of the product and removes it;
// Stop with exit code 1 when the user refuses.
Next RemovePreviousVersion(HandoffPhase& phase);

}  // namespace vexa
