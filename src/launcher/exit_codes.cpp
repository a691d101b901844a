#include "launcher/exit_codes.h"

namespace vexa {

// A restart outranks what ran before it: the caller must know that the
// machine goes down, or that it still has to restart it.
int installerStyleExitCode(const RunEnd& end) {
    if (end.restartStarted) return kInstallerRebootInitiated;
    if (end.restartLeftToCaller) return kInstallerRebootRequired;
    if (end.installerRan) return static_cast<int>(end.installerExitCode);
    if (end.newerVersionKept) return kInstallerOtherVersionInstalled;
    if (end.cancelled) return kInstallerUserExit;
    if (end.completed) return kInstallerSuccess;
    return kInstallerFailure;
}

}  // namespace vexa
