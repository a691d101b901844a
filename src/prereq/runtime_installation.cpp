// The runtime installation's pass loop and the meaning of the installers'
// exit codes.

#include "prereq/runtime_installation.h"

#include <cstring>

#include "base/fixed_text.h"
#include "run/file_system.h"
#include "run/messages.h"
#include "run/program_run.h"
#include "run/progress_window.h"
#include "run/run_log.h"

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

RuntimeKind KindOfPass(const RuntimeStep& step, int runtimePass) {
    if (!step.dotNetRuntime) return PlatformKind(step);
    return runtimePass == 0 ? RuntimeKind::RuntimeDotNet : RuntimeKind::RuntimeDotNetUpdate;
}

const char* BuiltInSwitches(LaunchState& state, const RuntimeStep& step, int runtimePass) {
    if (!step.dotNetRuntime) return state.delayReboot ? kMsiDelayedSwitches : kMsiSwitches;
    RequiredVersion required = state.settings->requiredVersion();
    uint32_t revision = required.ls & 0xFFFFu;
    uint32_t minor = required.ms & 0xFFFFu;
    bool install = revision == 0 || minor == 1 || (runtimePass == 0 && DotNetUpdateOffered(*state.settings));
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
void ReleaseRuntimeFile(LaunchState& state, RuntimeStep& step, bool remove) {
    if (step.installerLock) state.os->unlockFile(step.installerLock);
    step.installerLock = nullptr;
    if (remove && step.installerIsOurs) state.os->deleteFile(step.installer.c_str());
    if (remove) RemoveRuntimeFolder(state, step);
}

int ShowProductBox(LaunchState& state, MessageId id, uint32_t style) {
    char text[256];
    MessageText(state, id, text, sizeof text);
    return AskUser(state, text, state.ProductName(), style, kAnswerYes);
}

// A restart request: postponed with delayReboot, else asked once per run.
Next HandleRestartRequest(LaunchState& state, RuntimeStep& step) {
    if (state.delayReboot) {
        state.rebootPending = true;
        return Next::Continue;
    }
    if (step.rebootPromptShown) return Next::Continue;
    step.rebootPromptShown = true;
    // With /norestart nobody is asked: the hand-off registers the resume and
    // leaves the restart to the caller.
    if (state.deployment.noRestart) {
        LogLine(state, "Restart needed: not asked (/norestart)");
    } else if (ShowProductBox(state, MessageId::Reboot, kBoxYesNo) != kAnswerYes) {
        CloseProgressUi(state);
        state.cancelled = 1;
        state.endCause = "the restart was declined";
        return stop(state);
    }
    state.rebootPending = true;
    return Next::Continue;
}

Next RunPass(LaunchState& state, RuntimeStep& step, int runtimePass) {
    RuntimeKind kind = KindOfPass(step, runtimePass);
    if (ObtainRuntimeInstaller(state, step, kind) == Next::Stop) return Next::Stop;
    SelectRuntimeSwitches(state, step, runtimePass);
    uint32_t stamp = ReadWininitStamp(state);
    if (step.dotNetRuntime) EnterAnimationMode(state);

    uint32_t result = RunAndWait(state, step.installer.c_str(), step.switches.c_str());
    if (result == 0 && ReadWininitStamp(state) != stamp) result = 1;

    if (step.dotNetRuntime && result == kExitUnsupportedPackage && runtimePass == 0) {
        CloseProgressUi(state);
        RunAndWait(state, step.installer.c_str(), kDotNetSwitches);
        ReleaseRuntimeFile(state, step, false);
        return stop(state);
    }
    if (result == kExitNeedsServicePack) {
        ReleaseRuntimeFile(state, step, false);
        CloseProgressUi(state);
        ShowProductBox(state, MessageId::MinVerMessage, kBoxOk);
        return stop(state);
    }
    ReleaseRuntimeFile(state, step, true);
    PumpMessages(state);
    state.os->sleepMilliseconds(500);
    PumpMessages(state);
    if (result != 0 && !step.customSwitches) return HandleRestartRequest(state, step);
    return Next::Continue;
}

}  // namespace

void SelectRuntimeSwitches(LaunchState& state, RuntimeStep& step, int runtimePass) {
    step.customSwitches = false;
    const char* builtIn = BuiltInSwitches(state, step, runtimePass);
    step.switches.set(builtIn);
    if (step.dotNetRuntime) return;

    FixedText<128> configured;
    if (!state.settings->runtimeSwitches(kMsiSwitches, configured.buffer(), configured.capacity())) return;
    if (!EqualIgnoringCase(configured.c_str(), builtIn)) step.customSwitches = true;
    if (state.delayReboot && EqualIgnoringCase(configured.c_str(), kMsiSwitches)) {
        step.customSwitches = false;
        configured.set(kMsiDelayedSwitches);
    }
    step.switches.set(configured.c_str());
}

// Windows 9x applies WININIT.INI from the Windows folder at its next start,
// so that is where an installer leaves its renames.
uint32_t ReadWininitStamp(LaunchState& state) {
    if (state.os->platformIsNt()) return 0;
    char folder[256];
    size_t length = state.os->windowsFolder(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return 0;
    FixedText<272> path;
    path.set(folder);
    if (!EndsWithBackslash(*state.os, folder)) path.append("\\");
    path.append("WININIT.INI");
    return state.os->fileWriteTimeLow(path.c_str());
}

Next InstallRuntimes(LaunchState& state, RuntimeStep& step) {
    step.rebootPromptShown = false;
    if (RunPass(state, step, 0) == Next::Stop) return Next::Stop;
    if (!step.dotNetRuntime || !DotNetUpdateOffered(*state.settings)) return Next::Continue;
    if (RunPass(state, step, 1) == Next::Continue) return Next::Continue;
    // The framework ran: its animation must not outlive a failed update.
    CloseProgressUi(state);
    return Next::Stop;
}

}  // namespace vexa
