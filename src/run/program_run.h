#pragma once
// Running a child program (a runtime installer, msiexec) while the progress
// window stays served.

#include <cstdint>

#include "run/launch_state.h"

namespace vexa {

// Starts program and pumps messages until it ends; its exit code, or 0 when
// it could not be started.
uint32_t RunAndWait(LaunchState& state, const char* program, const char* parameters);

}  // namespace vexa
