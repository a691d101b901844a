#pragma once
// The launcher's whole run: start-up, configuration, the language step, then
// the phases in their fixed order.

#include "run/launch_state.h"

namespace vexa {

// Returns the exit code for the process.
int RunLauncher(LaunchState& state);
// Frees what a normal end releases (progress window, CRC table, self file, font).
void FinalCleanup(LaunchState& state);

}  // namespace vexa
