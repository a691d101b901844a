/*
 * Passes one record, phase.step, through detection, decision and installation, so the order of the
 * calls matters.
 */
#include "prereq/runtime_phase.h"

#include "prereq/runtime_detection.h"
#include "prereq/runtime_installation.h"

namespace vexa {

Next EnsureRuntime(RuntimePhase& phase) {
    DetectRuntime(phase, phase.step);
    CleanEmptyEnvironmentValues(phase, phase.step);
    if (DecideRuntimeStep(phase, phase.step) == RuntimeDecision::Skip) return Next::Continue;
    // Windows 9x has no administrator accounts, so only NT is checked.
    if (phase.step.ntPlatform && CheckAdministrator(phase) == Next::Stop) return Next::Stop;
    return InstallRuntimes(phase, phase.step);
}

}  // namespace vexa
