#pragma once
// The question before an installed other version of the product is removed.

#include <cstddef>

#include "handoff/handoff_phase.h"

namespace vexa {

// Fills the "%s" places of format, in order, with values; any other "%"
// sequence, and a "%s" beyond the values, stays as it stands. The format is
// author's or translator's text, so it is never handed to printf.
void fillTextPlaces(const char* format, const char* const* values, int count, char* buffer, size_t capacity);

// Orders two product versions as Windows Installer does: major, minor and
// build compared as numbers, a fourth field and anything after it ignored,
// a missing or unreadable field counted as 0. Below zero when first is the
// older, above zero when it is the newer, 0 for the same version.
int compareProductVersions(const char* first, const char* second);

// Asks to remove an installed other version of the product and removes it;
// Stop with exit code 1 when the user refuses. Unattended, a newer installed
// version is never downgraded: it stays and the run ends.
Next removePreviousVersion(HandoffPhase& phase);

}  // namespace vexa
