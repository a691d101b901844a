#pragma once
// Running a child program (a runtime installer, msiexec) while the progress
// window stays served.

#include <cstdint>

#include "run/launch_state.h"

namespace vexa {

// Starts program and pumps messages until it ends; returns its exit code.
// A program that cannot be started is shown in a box (captioned with the
// product name) that names it and gives the system's reason; then
// state.programNotStarted is set, the run ends with exit code 1, 0 is
// returned, and no later call starts anything.
uint32_t RunAndWait(LaunchState& state, const char* program, const char* parameters);
// That box, for a program that could not even be named; reason null: the
// system's text for the last failed start.
void ReportStartFailure(LaunchState& state, const char* program, const char* reason);

}  // namespace vexa
