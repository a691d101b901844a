#pragma once
// Putting the package and the chosen language's transform where msiexec
// reads them (packagePath, transformPath).

#include "handoff/handoff_phase.h"

namespace vexa {

Next placePackage(HandoffPhase& phase);
Next placeTransform(HandoffPhase& phase);

}  // namespace vexa
