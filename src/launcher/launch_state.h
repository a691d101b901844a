#pragma once
// The process-wide state of one launcher run, passed by reference to every
// phase. Flags and counters start at 0, handles null, texts empty.

#include <cstdint>

#include "base/fixed_text.h"
#include "launcher/self_file.h"
#include "os/os.h"
#include "format/crc32.h"
#include "format/payload_layout.h"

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

struct LaunchState {
    Os* os = nullptr;
    int exitCode = kExitNormal;

    // --- start-up ------------------------------------------------------------
    SelfFile selfFile;
    bool hasPayload = false;
    // The work buffer and the CRC tables live as long as the process (the
    // state record itself is static), so nothing is allocated per operation.
    uint8_t ioBuffer[kIoBufferSize] = {};
    CrcState crc = {};
    FixedText<512> workPath;
    FixedText<256> modulePath;            // the launcher's own executable
    FixedText<256> launcherFolder;        // ends in a backslash, or empty
    FixedText<1024> commandTail;
    FixedText<256> iniPath;

    // --- configuration (ConfigBlock, or the side file filling the same fields)
    ConfigBlock config;
    uint8_t delayReboot = 0;
    bool dotNetMode = false;
    bool removePrevious = false;
    int32_t downloadIndicator9X = 0;      // side configuration: the size keys
    int32_t downloadIndicatorNT = 0;
    int32_t downloadIndicatorDotNet = 0;
    int32_t downloadIndicatorDotNetUpdate = 0;

    // --- password ------------------------------------------------------------
    char passwordText[256] = {};
    int32_t scrambleState = 0;

    // --- language ------------------------------------------------------------
    int32_t languageIndex = 0;
    bool languageListRead = false;        // the list has been consumed from the payload or side file

    // --- flags polled everywhere --------------------------------------------
    bool quiet = false;
    int32_t cancelled = 0;                // 32 bits: the download client reads it through a pointer
    bool crcFailed = false;
    bool rebootStarted = false;

    // --- user interface ------------------------------------------------------
    WindowHandle progressWindow = nullptr;
    FontHandle dialogFont = nullptr;
    FixedText<260> animationFile;
    LibraryHandle videoLibrary = nullptr;

    // --- downloads (read by the progress timer) -----------------------------
    int32_t downloadTotal = 0;
    int32_t downloadDone = 0;

    // --- runtime detection and installation ---------------------------------
    bool ntPlatform = false;
    uint32_t installedVersionMS = 0;
    uint32_t installedVersionLS = 0;
    bool rebootPending = false;
    bool dotNetRuntime = false;           // .NET mode as it was before detection cleared dotNetMode
    FixedText<32> dotNetVersionText;      // "v1.1.4322": the required framework's folder
    bool rebootPromptShown = false;
    FixedText<128> runtimeSwitches;
    bool customSwitches = false;          // configured switches: exit codes are not interpreted
    bool runtimeFileIsOurs = false;       // extracted or downloaded: deleted after it ran
    void* runtimeFileLock = nullptr;      // a verified download, held unchangeable until it ran
    FixedText<256> runtimeUrl;
    FixedText<260> runtimeDiagnostic;
    // The process's one download client (the record behind t1/t2), set by the
    // entry point; downloadRuntime replaces the client call in host tests.
    net::DownloadClient* downloadClient = nullptr;
    int32_t (*downloadRuntime)(LaunchState& state, const net::DownloadRequest& request) = nullptr;

    // --- hand-off ------------------------------------------------------------
    FixedText<260> transformPath;         // packagePath lives in workPath
    // Roomier than the classic 255/1,023 characters: a command line is never
    // cut, and one that still does not fit is not run at all.
    FixedText<1024> installerArgs;
    FixedText<2048> installerCommandLine;
    bool commandLineTooLong = false;
    FixedText<260> installerProgram;

    const char* ProductName() const { return config.ProductName(); }
    bool passwordLocked() const { return hasPayload && config.passwordLength() > 1; }
};

}  // namespace vexa
