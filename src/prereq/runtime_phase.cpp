#include "prereq/runtime_phase.h"

#include "prereq/runtime_detection.h"
#include "prereq/runtime_installation.h"

namespace vexa {

namespace {

// The step's record in zero-filled static storage, like the launch state,
// rather than on the stack: a local would be filled from an initialised copy
// of the whole record in the stub's data. Every field is set before it is
// read, and the step runs once per run.
RuntimeStep step;

}  // namespace

Next EnsureRuntime(LaunchState& state) {
    DetectRuntime(state, step);
    CleanEmptyEnvironmentValues(state, step);
    if (DecideRuntimeStep(state, step) == RuntimeDecision::Skip) return Next::Continue;
    if (step.ntPlatform && CheckAdministrator(state) == Next::Stop) return Next::Stop;
    return InstallRuntimes(state, step);
}

}  // namespace vexa
