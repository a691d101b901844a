#pragma once
// Putting the package and the chosen language's transform where msiexec
// reads them (packagePath, transformPath).

#include "run/launch_state.h"

namespace vexa {

Next PlacePackage(LaunchState& state);
Next PlaceTransform(LaunchState& state);

}  // namespace vexa
