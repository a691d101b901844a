#pragma once
// The runtime step of a run: make sure the runtime that the package needs is
// there, installing it when it is missing and offered.

#include "run/launch_state.h"

namespace vexa {

// Detection, environment clean-up, decision, administrator check, and the
// runtime installation.
Next EnsureRuntime(LaunchState& state);

}  // namespace vexa
