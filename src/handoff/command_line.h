#pragma once
// msiexec's command line and its start.

#include "handoff/handoff_phase.h"

namespace vexa {

// The files that msiexec's command line names.
struct HandoffPaths {
    const char* package;        // the placed (or stored, or named) package
    const char* transform;      // the language transform; empty when none
    const char* transformMsi;   // TransformMSI: the package that the product stream transforms
};

// Composes installerCommandLine from the tail, the configured default
// arguments and the placed files.
void composeInstallerCommandLine(HandoffPhase& phase);
// The same with the files named by paths (the resume command's short forms).
void composeCommandLine(HandoffPhase& phase, const HandoffPaths& paths);
// Appends the launcher's path property, which msiexec gets in every form.
void appendLauncherPath(HandoffPhase& phase, const char* launcherPath);
// Runs msiexec and waits, or registers the resume command and restarts.
// With InstallerExitCode the run then ends with msiexec's exit code.
void launchInstaller(HandoffPhase& phase);
// The box for a command line that the launcher cannot hold or pass on.
void showCommandLineTooLong(HandoffPhase& phase);

}  // namespace vexa
