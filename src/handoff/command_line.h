#pragma once
// msiexec's command line and its start.

#include "run/launch_state.h"

namespace vexa {

// The files that msiexec's command line names.
struct HandoffPaths {
    const char* package;        // the placed (or stored, or named) package
    const char* transform;      // the language transform; empty when none
    const char* transformMsi;   // TransformMSI: the package that the product stream transforms
};

// Composes installerCommandLine from the tail, the configured default
// arguments and the placed files.
void ComposeInstallerCommandLine(LaunchState& state);
// The same with the files named by paths (the resume command's short forms).
void ComposeCommandLine(LaunchState& state, const HandoffPaths& paths);
// Appends the launcher's path property, which msiexec gets in every form.
void AppendLauncherPath(LaunchState& state, const char* launcherPath);
// Runs msiexec and waits, or registers the resume command and restarts.
// With InstallerExitCode the run then ends with msiexec's exit code.
void LaunchInstaller(LaunchState& state);
// The box for a command line that the launcher cannot hold or pass on.
void ShowCommandLineTooLong(LaunchState& state);

}  // namespace vexa
