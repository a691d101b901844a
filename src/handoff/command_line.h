#pragma once
// msiexec's command line and its start.

#include "run/launch_state.h"

namespace vexa {

// Composes installerCommandLine from the tail, the configured default
// arguments and the placed files.
void ComposeInstallerCommandLine(LaunchState& state);
// Runs msiexec and waits, or registers the resume command and restarts.
void LaunchInstaller(LaunchState& state);

}  // namespace vexa
