// Phases 3 and 4 of a run: make sure the runtime that the package needs is
// there, installing it when it is missing and offered.

#include "launcher/phases.h"
#include "prereq/runtime_detection.h"
#include "prereq/runtime_installation.h"

namespace vexa {

Next EnsureRuntime(LaunchState& state) {
    DetectRuntime(state);
    CleanEmptyEnvironmentValues(state);
    if (DecideRuntimeStep(state) == RuntimeStep::Skip) return Next::Continue;
    if (state.ntPlatform && CheckAdministrator(state) == Next::Stop) return Next::Stop;
    return InstallRuntimes(state);
}

}  // namespace vexa
