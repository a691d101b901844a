#pragma once
// Finding out which runtime is installed and whether the runtime step must run.

#include <cstddef>
#include <cstdint>

#include "prereq/runtime_phase.h"

namespace vexa {

struct FileVersion {
    uint32_t ms = 0;   // major << 16 | minor
    uint32_t ls = 0;   // build << 16 | revision
};

// The file version through VERSION.DLL of the system folder; 0.0.0.0 when the
// library, its functions or the file's version resource are missing.
FileVersion readFileVersion(RuntimePhase& phase, const char* path);
// "v%d.%d.%d" of major, minor and build.
void formatVersionKey(uint32_t versionMS, uint32_t versionLS, char* buffer, size_t capacity);
// Major and minor, then the build; the revision is never compared.
bool installedVersionIsOlder(uint32_t installedMS, uint32_t installedLS, uint32_t requiredMS, uint32_t requiredLS);

// The platform family and the installed Windows Installer or .NET Framework.
void detectRuntime(RuntimePhase& phase, RuntimeStep& step);
// On Windows NT, turns every empty REG_EXPAND_SZ value of the system
// environment into an empty REG_SZ value.
void cleanEmptyEnvironmentValues(RuntimePhase& phase, const RuntimeStep& step);
enum class RuntimeDecision { Run, Skip };
RuntimeDecision decideRuntimeStep(RuntimePhase& phase, const RuntimeStep& step);
// Stop with exit code 2 after the AdminError box when the user is no administrator.
Next checkAdministrator(RuntimePhase& phase);

}  // namespace vexa
