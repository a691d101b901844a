#pragma once
// The run's log: one plain-text file per run, one time-stamped line per
// decision (mode, language, runtime, downloads, placed files, msiexec's
// command line and exit code, the end of the run), so that a user or a
// support desk can tell afterwards what a setup did.
//
// The file is "<folder>\<product name> Setup <YYYY-MM-DD HHMMSS>.log"; the
// folder is the settings' log folder, else the temporary folder. Characters
// that a file name cannot hold become "_".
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

#include "os/os_types.h"

namespace vexa {

struct LaunchState;

// Part of the launch state, so zero-filled static storage: open is false
// until the file is there.
struct RunLog {
    bool open = false;
    FileHandle file = 0;
    bool programRan = false;         // RunAndWait started a program: the last one's exit code
    uint32_t lastProgramExit = 0;
};

// After the run is configured: creates the file (unless the settings turn
// the log off) and writes the first line, the mode and the launcher's path.
void OpenRunLog(LaunchState& state);

// One line, formatted as by snprintf (%d, %u, %s, %X; msvcrt's formatter in
// the stub), cut at 1,000 bytes; line breaks in it become blanks.
void LogLine(LaunchState& state, const char* format, ...);

// The installed and required runtime version and the decision.
void LogRuntime(LaunchState& state, bool dotNet, uint32_t installedMS, uint32_t installedLS, bool install);

// One download: its route as the download client tells it, its status, the
// bytes on disk, and the client's diagnostic text when it failed.
void LogDownload(LaunchState& state, const char* url, int32_t status, int32_t bytes, const char* diagnostic);

// A program run by RunAndWait ended (or, started false, did not start).
void LogProgramEnd(LaunchState& state, const char* program, bool started, uint32_t exitCode);

// The last line, the exit code and why the run ended; closes the file.
void CloseRunLog(LaunchState& state, int exitCode);


}  // namespace vexa
