#pragma once
// The run's log: one plain-text file per run, one time-stamped line per
// decision (mode, language, runtime, downloads, placed files, msiexec's
// command line and exit code, the end of the run), so that a user or a
// support desk can tell afterwards what a setup did.
//
// The file is "<folder>\<product name> Setup <YYYY-MM-DD HHMMSS>.log"; the
// folder is the settings' log folder, else the temporary folder. Characters
// that a file name cannot hold become "_"; before the settings, or when the
// product's name gives no file, the name is the launcher's own ("Vexa").
// The deployment switch /log names the whole path instead.
//
// A log never changes a run: when it is off, cannot be created or fails to
// be written, every call returns without a trace. No secret reaches the
// file: URLs lose their user information ("http://***@host/..."), the value
// of every property whose name holds "PASSWORD" becomes "***", and no call
// site passes the installation password.
//
// Every rule (naming, time stamps, masking) lives here, so that each call
// site in a phase is one line.

#include <cstddef>
#include <cstdint>

#include "os/files.h"
#include "os/owned.h"
#include "os/system.h"
#include "run/run.h"

namespace vexa {

// Lives with the run's other records in zero-filled static storage: the
// file is not open until openRunLog made it.
struct RunLog {
    RunLog(Files& files, System& system) : files(files), system(system) {}
    Files& files;
    System& system;
    OwnedFile file;
    bool programRan = false;         // runAndWait started a program: the last one's exit code
    uint32_t lastProgramExit = 0;
    bool prerequisiteRan = false;    // the last program was a prerequisite's installer, not a runtime's

    bool isOpen() const { return static_cast<bool>(file); }
};

// Who configured the run, for the first lines.
struct RunOrigin {
    const char* launcherPath;
    const char* sideFile;            // null: the payload
    const char* commandTail;
};

// After the run is configured: creates the file (unless the settings turn
// the log off) and writes the first lines, the mode and the launcher's path.
// An unattended run, or one with /log, opens it before the settings too
// (a damaged launcher): the file then takes the launcher's own name.
void openRunLog(RunLog& log, const Run& run, const RunOrigin& origin);

// One line, formatted as by snprintf (%d, %u, %s, %X; msvcrt's formatter in
// the stub), cut at 1,000 bytes; line breaks in it become blanks.
void logLine(RunLog& log, const char* format, ...);

// The installed and required version of the runtime of that name, and the decision.
void logRuntime(RunLog& log, RequiredVersion required, const char* runtime, uint32_t installedMS,
                uint32_t installedLS, bool install);

// One download: its route as the download client tells it (null: not
// known), its status, the bytes on disk, and the client's diagnostic text
// when it failed.
void logDownload(RunLog& log, const char* route, const char* url, int32_t status, int32_t bytes,
                 const char* diagnostic);

// A program run by runAndWait ended (or, started false, did not start).
void logProgramEnd(RunLog& log, const char* program, bool started, uint32_t exitCode);

// How the hand-off ended, for the last line.
struct HandoffEnd {
    bool installerNamed;             // msiexec's program was chosen: its exit code ends the run
    bool commandLineTooLong;
};

// The last line, the exit code and why the run ended; closes the file.
void closeRunLog(RunLog& log, const Run& run, int exitCode, HandoffEnd handoff);


}  // namespace vexa
