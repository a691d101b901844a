#include "prereq/runtime_phase.h"

#include "prereq/runtime_detection.h"
#include "prereq/runtime_installation.h"

namespace vexa {

Next ensureRuntime(RuntimePhase& phase) {
    detectRuntime(phase, phase.step);
    cleanEmptyEnvironmentValues(phase, phase.step);
    if (decideRuntimeStep(phase, phase.step) == RuntimeDecision::Skip) return Next::Continue;
    if (phase.step.ntPlatform && checkAdministrator(phase) == Next::Stop) return Next::Stop;
    return installRuntimes(phase, phase.step);
}

}  // namespace vexa
