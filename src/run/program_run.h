#pragma once
// Running a child program (a runtime installer, msiexec) while the progress
// window stays served.

#include <cstdint>

#include "os/processes.h"
#include "os/user_interface.h"
#include "run/messages.h"
#include "run/progress_window.h"
#include "run/run_log.h"

namespace vexa {

// What starting a program uses. launcherFolder is the start-up's (ends in a
// backslash, or empty): a side file's programs run there.
struct ProgramRunner {
    Processes& processes;
    ProgressWindow& progress;
    Messages& messages;
    const char* launcherFolder;
};

// Starts program and pumps messages until it ends; returns its exit code.
// A program that cannot be started is shown in a box (captioned with the
// product name) that names it and gives the system's reason; then
// run.programNotStarted is set, the run ends with exit code 1, 0 is
// returned, and no later call starts anything.
uint32_t runAndWait(ProgramRunner& runner, const char* program, const char* parameters);
// That box, for a program that could not even be named; reason null: the
// system's text for the last failed start.
void reportStartFailure(ProgramRunner& runner, const char* program, const char* reason);

}  // namespace vexa
