#pragma once
// The record that a whole launcher run shares, passed by reference to every
// phase: the settings it was given and where its streams are, the chosen
// language, the flags that end it, the progress window and the placed files.
// What only one step uses lives with that step. Flags and counters start at
// 0, handles null, texts empty.

#include <cstdint>

#include "base/fixed_text.h"
#include "format/config_block.h"
#include "format/crc32.h"
#include "format/payload_index.h"
#include "format/pe_security.h"
#include "os/os.h"
#include "run/run_log.h"
#include "run/self_file.h"
#include "settings/config_block_settings.h"
#include "settings/deployment_switches.h"
#include "settings/settings.h"
#include "settings/side_file_settings.h"

namespace vexa {

namespace net {
struct DownloadClient;
struct DownloadRequest;
}  // namespace net

// How the run ends. A phase that gives up sets exitCode and returns Stop; the
// entry point then ends the process with that code.
enum class Next { Continue, Stop };

enum ExitCode : int { kExitNormal = 0, kExitFailed = 1, kExitNoAdministrator = 2 };

// The work buffer, and so the block size of stream copies. 1 MiB rather than
// 64 KiB: under Wine the per-block system calls and message pumping made a
// copy several times slower than cp. The size is a multiple of 4, so the
// descrambling of locked streams (whole words in every block but the last)
// gives the same bytes whatever the block size.
constexpr int32_t kIoBufferSize = 1 << 20;

// Windows' own limit of a command line (CreateProcess; ShellExecute's
// parameters are held to the same), in characters with the NUL.
constexpr size_t kCommandLineCapacity = 32767;

struct LaunchState {
    Os* os = nullptr;
    int exitCode = kExitNormal;

    // --- start-up ------------------------------------------------------------
    SelfFile selfFile;
    // The work buffer and the CRC tables live as long as the process (the
    // state record itself is static), so nothing is allocated per operation.
    uint8_t ioBuffer[kIoBufferSize] = {};
    CrcState crc = {};
    FixedText<256> modulePath;            // the launcher's own executable
    FixedText<256> launcherFolder;        // ends in a backslash, or empty
    PayloadSection payloadSection;        // where the launcher found its ".VEXA" section
    CertificateTable certificateTable;    // an Authenticode signature appended after the build
    // As long as Windows lets a command line be: a tail never has to be cut.
    // The state is static and zero-filled, so the size costs no file bytes.
    FixedText<kCommandLineCapacity> commandTail;
    bool commandTailTooLong = false;      // the system gave more than the buffer holds
    // The launcher's own switches, taken out of the tail: whether a person
    // may be asked, the log's place, the password.
    DeploymentSwitches deployment;
    uint32_t account = 0;                 // kAccount bits of the process

    // --- configuration ---------------------------------------------------------
    // Both sources live here, in static storage; the start-up points settings
    // at the one that configures this run.
    ConfigBlockSettings payloadSettings;
    SideFileSettings sideFileSettings;
    Settings* settings = nullptr;
    bool settingsUnread = false;          // the source was there, but its settings could not be read
    PayloadIndex payloadIndex;            // the streams of a payload
    uint8_t delayReboot = 0;              // the setting, after the rule of the required version

    // --- password ------------------------------------------------------------
    char passwordText[256] = {};
    int32_t scrambleState = 0;            // left by the password, run on by the package

    // --- language ------------------------------------------------------------
    int32_t languageIndex = 0;            // 0: the package's own language; n: transform n

    // --- flags polled everywhere --------------------------------------------
    bool quiet = false;
    int32_t cancelled = 0;                // 32 bits: the download client reads it through a pointer
    bool rebootPending = false;           // a runtime installation asked for a restart
    bool rebootStarted = false;

    // --- user interface ------------------------------------------------------
    WindowHandle progressWindow = nullptr;
    FontHandle dialogFont = nullptr;
    FixedText<260> animationFile;
    LibraryHandle videoLibrary = nullptr;

    // --- downloads (read by the progress timer) -----------------------------
    int32_t downloadTotal = 0;
    int32_t downloadDone = 0;
    // The process's one download client (the record behind t1/t2), set by the
    // entry point; downloadRuntime replaces the client call in host tests.
    net::DownloadClient* downloadClient = nullptr;
    int32_t (*downloadRuntime)(LaunchState& state, const net::DownloadRequest& request) = nullptr;

    // --- hand-off ------------------------------------------------------------
    // Room for the longest common files folder (255), the package folder and
    // the longest stored name (254), so a placed path is never cut.
    FixedText<544> packagePath;           // what msiexec installs: placed, stored or named
    // The language transform: room for the package path with a longer
    // ending, so a long path is never cut before its ending.
    FixedText<560> transformPath;
    // As roomy as the system's command line: a command line is never cut,
    // and one that still does not fit is not run at all.
    FixedText<kCommandLineCapacity> installerArgs;
    FixedText<kCommandLineCapacity> installerCommandLine;
    bool commandLineTooLong = false;
    FixedText<272> installerProgram;      // a 259-character folder and "\\MSIEXEC.EXE"
    // A program could not be started (its box was shown): nothing more runs.
    bool programNotStarted = false;

    // --- how the run ended, for the exit code and the log's last line ------
    bool installerRan = false;            // msiexec ran to its end
    uint32_t installerExitCode = 0;
    bool restartLeftToCaller = false;     // /norestart: the resume is registered, Windows not restarted
    bool runCompleted = false;            // nothing failed, and nothing was left to run
    const char* endCause = nullptr;       // why the run ended early, when no flag tells it
    FixedText<256> lastMessage;           // the last box's text (each ends the run): its cause

    RunLog runLog;

    const char* ProductName() const { return settings->productName(); }
    bool unattended() const { return deployment.unattended(); }
    bool configured() const { return settings && !settingsUnread; }
    void usePayloadSettings() { settings = &payloadSettings; }
    void useSideFileSettings() { settings = &sideFileSettings; }
};

}  // namespace vexa
