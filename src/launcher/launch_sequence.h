#pragma once
// The launcher's whole run: start-up, configuration, the language step, then
// the phases in their fixed order.

#include "run/launch_state.h"

namespace vexa {

// Returns the exit code for the process.
int RunLauncher(LaunchState& state);
// Frees what a run made (progress window and animation file, CRC table, self
// file, font); RunLauncher calls it on every end, and a second call does nothing.
void FinalCleanup(LaunchState& state);

}  // namespace vexa
