#pragma once
// What the hand-off to msiexec uses, and its own state: where the package
// and the transform were placed, msiexec's arguments and command line, and
// the program that runs them.

#include "base/fixed_text.h"
#include "os/installer_database.h"
#include "run/phase_tools.h"

namespace vexa {

// What the start-up found and the hand-off reads.
struct LauncherPlace {
    const char* launcherPath;     // the launcher's own executable
    const char* launcherFolder;   // ends in a backslash, or empty
    const char* commandTail;      // the launcher's arguments that go to msiexec
};

// The longest name of a product's folder below the package folder, without
// its backslash.
constexpr size_t kProductFolderLimit = 100;

struct HandoffPhase : PhaseTools {
    InstallerDatabase& installer;
    LauncherPlace launcher;

    // Room for the longest common files folder (255), the package folder, the
    // product's own folder (kProductFolderLimit) and the longest stored name
    // (254), so a placed path is never cut.
    FixedText<656> packagePath;           // what msiexec installs: placed, stored or named
    // The language transform: room for the package path with a longer
    // ending, so a long path is never cut before its ending.
    FixedText<672> transformPath;
    // As roomy as the system's command line: a command line is never cut,
    // and one that still does not fit is not run at all. The record lives in
    // zero-filled static storage, so the size costs no file bytes.
    FixedText<kCommandLineCapacity> installerArgs;
    FixedText<kCommandLineCapacity> installerCommandLine;
    bool commandLineTooLong = false;
    FixedText<272> installerProgram;      // a 259-character folder and "\\MSIEXEC.EXE"

    // For the run log's last line.
    HandoffEnd end() const { return {!installerProgram.empty(), commandLineTooLong}; }
};

}  // namespace vexa
