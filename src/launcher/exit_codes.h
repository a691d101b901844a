#pragma once
// The exit code that a deployment system reads: Windows Installer's own
// conventions, used under /quiet and /passive and, in any mode, with
// InstallerExitCode=1. Without either the run keeps its own codes (0, 1, 2).

#include <cstdint>

namespace vexa {

constexpr int kInstallerSuccess = 0;
constexpr int kInstallerUserExit = 1602;
constexpr int kInstallerFailure = 1603;
constexpr int kInstallerOtherVersionInstalled = 1638;
constexpr int kInstallerRebootInitiated = 1641;
constexpr int kInstallerRebootRequired = 3010;

// How a run ended, as far as its exit code cares.
struct RunEnd {
    bool installerRan = false;       // msiexec ran to its end: its code is the run's
    uint32_t installerExitCode = 0;
    bool restartStarted = false;     // the launcher asked Windows to restart
    bool restartLeftToCaller = false;  // a restart is needed and was not started
    bool cancelled = false;          // by the user (Cancel, No) or for want of an answer
    bool completed = false;          // reached its end without a failure (also: nothing to run)
    bool newerVersionKept = false;   // unattended: an installed newer version stays, nothing installed
};

int installerStyleExitCode(const RunEnd& end);

}  // namespace vexa
