#pragma once
// The runtime step's own record: what detection found, and the installer of
// the pass that runs. It lives with the step's roles in RuntimePhase.

#include <cstdint>

#include "base/fixed_text.h"
#include "format/payload_index.h"
#include "os/owned.h"
#include "run/run.h"
#include "settings/settings.h"

namespace vexa {

struct RuntimeStep {
    // --- detection --------------------------------------------------------------
    bool ntPlatform = false;
    uint32_t installedVersionMS = 0;
    uint32_t installedVersionLS = 0;
    bool dotNetRuntime = false;           // .NET mode: the framework and its update, not Windows Installer
    bool frameworkMissing = false;        // .NET mode: the required framework must be installed
    FixedText<32> dotNetVersionText;      // "v1.1.4322": the required framework's folder

    // --- the passes ---------------------------------------------------------------
    bool rebootPromptShown = false;
    FixedText<128> switches;
    bool customSwitches = false;          // configured switches: exit codes are not interpreted
    FixedText<512> installer;             // the pass's installer: extracted, downloaded or named
    bool installerIsOurs = false;         // extracted or downloaded: deleted after it ran
    OwnedFileLock installerLock;          // held unchangeable from its check until it ran
    // Ours: a fresh folder with a random name below the temporary folder, open
    // only to its owner and the administrators, that holds nothing but the
    // installer; so nobody can plant a DLL beside it or swap it.
    FixedText<260> installerFolder;
    FixedText<256> url;
    FixedText<260> diagnostic;
};

// Removes the pass's own folder once its installer is deleted (a folder that
// still holds the installer stays).
struct RuntimePhase;
void removeRuntimeFolder(RuntimePhase& phase, RuntimeStep& step);

// The runtimes' names as the log and the boxes give them, named once for
// the step's files so that the stub holds one copy of each.
inline constexpr char kDotNetName[] = ".NET Framework";
inline constexpr char kWindowsInstallerName[] = "Windows Installer";

inline RuntimeKind platformKind(const RuntimeStep& step) {
    return step.ntPlatform ? RuntimeKind::RuntimeNT : RuntimeKind::Runtime9X;
}
inline bool dotNetUpdateOffered(Settings& settings) {
    RuntimeOffer update = settings.runtime(RuntimeKind::RuntimeDotNetUpdate);
    return update.streamSize != 0 || update.programNamed || update.downloaded;
}

}  // namespace vexa
