#pragma once
// What a whole launcher run shares: the settings that configure it, the
// chosen language, its exit code and the flags that end it. Every phase gets
// this record; what only one phase or one service uses lives with it (the
// hand-off's paths in handoff/, the start-up's records in launcher/, the
// progress window, the run log and the payload's streams in run/). Flags
// start at 0, the record lives in zero-filled static storage.

#include <cstddef>
#include <cstdint>

#include "base/fixed_text.h"
#include "settings/deployment_switches.h"
#include "settings/settings.h"

namespace vexa {

// How a phase ends. A phase that gives up sets exitCode and returns Stop; the
// entry point then ends the process with that code.
enum class Next { Continue, Stop };

enum ExitCode : int { kExitNormal = 0, kExitFailed = 1, kExitNoAdministrator = 2 };

// Windows' own limit of a command line (CreateProcess; ShellExecute's
// parameters are held to the same), in characters with the NUL.
constexpr size_t kCommandLineCapacity = 32767;

// A restart that the runtime's step or the hand-off needs: the log line under
// /norestart, the run's end cause when the user says no. Both steps say them.
inline constexpr char kRestartNotAskedLine[] = "Restart needed: not asked (/norestart)";
inline constexpr char kRestartDeclined[] = "the restart was declined";

struct Run {
    // The source that configures this run (the payload's block or the side
    // file); the launcher points it at one of the two before any phase runs.
    Settings* settings = nullptr;
    int32_t languageIndex = 0;            // 0: the package's own language; n: transform n
    int exitCode = kExitNormal;
    uint8_t delayReboot = 0;              // the setting, after the rule of the required version

    bool quiet = false;                   // no progress window
    int32_t cancelled = 0;                // 32 bits: the download client reads it through a pointer
    bool rebootPending = false;           // a runtime installation asked for a restart
    // A prerequisite asked for a restart and is there: the product goes on,
    // and the restart follows it.
    bool restartAfterProduct = false;
    // A prerequisite is there only after a restart: the run ends with the
    // restart, and setup.exe runs again after it with the same switches.
    bool resumeLauncher = false;
    bool rebootStarted = false;           // no handler of ours may run any more
    // A program could not be started (its box was shown): nothing more runs.
    bool programNotStarted = false;

    // The launcher's own switches, taken out of the tail: whether a person
    // may be asked, the log's place, the password.
    DeploymentSwitches deployment;
    uint32_t account = 0;                 // kAccount bits of the process
    bool settingsUnread = false;          // the source was there, but its settings could not be read

    // --- how the run ended, for the exit code and the log's last line ------
    bool installerRan = false;            // msiexec ran to its end
    uint32_t installerExitCode = 0;
    bool restartLeftToCaller = false;     // /norestart: the resume is registered, Windows not restarted
    bool newerVersionKept = false;        // unattended: a newer installed version was not downgraded
    bool runCompleted = false;            // nothing failed, and nothing was left to run
    const char* endCause = nullptr;       // why the run ended early, when no flag tells it
    FixedText<256> lastMessage;           // the last box's text (each ends the run): its cause

    const char* ProductName() const { return settings->productName(); }
    bool unattended() const { return deployment.unattended(); }
    bool configured() const { return settings && !settingsUnread; }
    Next stop(int code) {
        exitCode = code;
        return Next::Stop;
    }
};

}  // namespace vexa
