// The runtime installation's pass loop and the meaning of the installers'
// exit codes.

#include "prereq/runtime_installation.h"

#include <cstring>

#include "base/fixed_text.h"
#include "launcher/phases.h"
#include "payload/side_configuration.h"

namespace vexa {

namespace {

constexpr char kMsiSwitches[] = "/q /r:n";
constexpr char kMsiDelayedSwitches[] = "/c:\"msiinst /delayrebootq\"";
constexpr char kDotNetInstallSwitches[] = "/q:a /c:\"Install /q\"";
constexpr char kDotNetSwitches[] = "/q:a";

Next stop(LaunchState& state) {
    state.exitCode = kExitNormal;
    return Next::Stop;
}

bool EqualIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

RuntimeKind KindOfPass(const LaunchState& state, int runtimePass) {
    if (!state.dotNetRuntime) return PlatformKind(state);
    return runtimePass == 0 ? RuntimeKind::RuntimeDotNet : RuntimeKind::RuntimeDotNetUpdate;
}

const char* BuiltInSwitches(const LaunchState& state, int runtimePass) {
    if (!state.dotNetRuntime) return state.delayReboot ? kMsiDelayedSwitches : kMsiSwitches;
    uint32_t revision = state.config.requiredVersionLS & 0xFFFFu;
    uint32_t minor = state.config.requiredVersionMS & 0xFFFFu;
    bool install = revision == 0 || minor == 1 || (runtimePass == 0 && DotNetUpdateOffered(state));
    return install ? kDotNetInstallSwitches : kDotNetSwitches;
}

// The animation takes the progress bar's place while the framework installs;
// the framework's installer cannot be stopped, so Cancel is disabled.
void EnterAnimationMode(LaunchState& state) {
    EnsureProgressWindow(state);
    if (!state.progressWindow) return;
    state.os->showControl(state.progressWindow, kProgressBar, false);
    state.os->showControl(state.progressWindow, kProgressAnimation, true);
    state.os->enableControl(state.progressWindow, kProgressCancelButton, false);
    StartAnimation(state);
}

// Ends the hold on a verified download and deletes what we put on disk.
void ReleaseRuntimeFile(LaunchState& state, bool remove) {
    if (state.runtimeFileLock) state.os->unlockFile(state.runtimeFileLock);
    state.runtimeFileLock = nullptr;
    if (remove && state.runtimeFileIsOurs) state.os->deleteFile(state.workPath.c_str());
}

int ShowProductBox(LaunchState& state, MessageId id, uint32_t style) {
    char text[256];
    MessageText(state, id, text, sizeof text);
    return state.os->messageBox(text, state.ProductName(), style);
}

// A restart request: postponed with delayReboot, else asked once per run.
Next HandleRestartRequest(LaunchState& state) {
    if (state.delayReboot) {
        state.rebootPending = true;
        return Next::Continue;
    }
    if (state.rebootPromptShown) return Next::Continue;
    state.rebootPromptShown = true;
    if (ShowProductBox(state, MessageId::Reboot, kBoxYesNo) != kAnswerYes) {
        CloseProgressUi(state);
        return stop(state);
    }
    state.rebootPending = true;
    return Next::Continue;
}

Next RunPass(LaunchState& state, int runtimePass) {
    RuntimeKind kind = KindOfPass(state, runtimePass);
    if (ObtainRuntimeInstaller(state, kind) == Next::Stop) return Next::Stop;
    SelectRuntimeSwitches(state, runtimePass);
    uint32_t stamp = ReadWininitStamp(state);
    if (state.dotNetRuntime) EnterAnimationMode(state);

    uint32_t result = RunAndWait(state, state.workPath.c_str(), state.runtimeSwitches.c_str());
    if (result == 0 && ReadWininitStamp(state) != stamp) result = 1;

    if (state.dotNetRuntime && result == kExitUnsupportedPackage && runtimePass == 0) {
        CloseProgressUi(state);
        RunAndWait(state, state.workPath.c_str(), kDotNetSwitches);
        ReleaseRuntimeFile(state, false);
        return stop(state);
    }
    if (result == kExitNeedsServicePack) {
        ReleaseRuntimeFile(state, false);
        CloseProgressUi(state);
        ShowProductBox(state, MessageId::MinVerMessage, kBoxOk);
        return stop(state);
    }
    ReleaseRuntimeFile(state, true);
    PumpMessages(state);
    state.os->sleepMilliseconds(500);
    PumpMessages(state);
    if (result != 0 && !state.customSwitches) return HandleRestartRequest(state);
    return Next::Continue;
}

}  // namespace

void SelectRuntimeSwitches(LaunchState& state, int runtimePass) {
    state.customSwitches = false;
    const char* builtIn = BuiltInSwitches(state, runtimePass);
    state.runtimeSwitches.set(builtIn);
    if (state.hasPayload || state.dotNetRuntime) return;

    FixedText<128> configured;
    state.os->readProfileText(state.iniPath.c_str(), kSideSection, "InstMsi CmdLine", kMsiSwitches,
                              configured.buffer(), configured.capacity());
    if (!EqualIgnoringCase(configured.c_str(), builtIn)) state.customSwitches = true;
    if (state.delayReboot && EqualIgnoringCase(configured.c_str(), kMsiSwitches)) {
        state.customSwitches = false;
        configured.set(kMsiDelayedSwitches);
    }
    state.runtimeSwitches.set(configured.c_str());
}

uint32_t ReadWininitStamp(LaunchState& state) {
    if (state.os->platformIsNt()) return 0;
    char folder[256];
    size_t length = state.os->systemFolder(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return 0;
    FixedText<272> path;
    path.set(folder);
    if (folder[length - 1] != '\\') path.append("\\");
    path.append("WININIT.INI");
    return state.os->fileWriteTimeLow(path.c_str());
}

Next InstallRuntimes(LaunchState& state) {
    state.rebootPromptShown = false;
    if (RunPass(state, 0) == Next::Stop) return Next::Stop;
    if (!state.dotNetRuntime || !DotNetUpdateOffered(state)) return Next::Continue;
    if (RunPass(state, 1) == Next::Continue) return Next::Continue;
    // The framework ran: its animation must not outlive a failed update.
    CloseProgressUi(state);
    return Next::Stop;
}

}  // namespace vexa
