// The runtime installation's pass loop and the meaning of the installers'
// exit codes.

#include "prereq/runtime_installation.h"

#include <cstring>

#include "base/fixed_text.h"
#include "format/exit_code_table.h"
#include "payload/message_texts.h"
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

Next stop(RuntimePhase& phase) {
    phase.run.exitCode = kExitNormal;
    return Next::Stop;
}

bool equalIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

RuntimeKind kindOfPass(const RuntimeStep& step, int runtimePass) {
    if (!step.dotNetRuntime) return platformKind(step);
    return runtimePass == 0 ? RuntimeKind::RuntimeDotNet : RuntimeKind::RuntimeDotNetUpdate;
}

const char* builtInSwitches(RuntimePhase& phase, const RuntimeStep& step, int runtimePass) {
    if (!step.dotNetRuntime) return phase.run.delayReboot ? kMsiDelayedSwitches : kMsiSwitches;
    RequiredVersion required = phase.run.settings->requiredVersion();
    uint32_t revision = required.ls & 0xFFFFu;
    uint32_t minor = required.ms & 0xFFFFu;
    bool install = revision == 0 || minor == 1 || (runtimePass == 0 && dotNetUpdateOffered(*phase.run.settings));
    return install ? kDotNetInstallSwitches : kDotNetSwitches;
}

// The animation takes the progress bar's place while the framework installs;
// the framework's installer cannot be stopped, so Cancel is disabled.
void enterAnimationMode(RuntimePhase& phase) {
    ensureProgressWindow(phase.progress);
    WindowHandle window = phase.progress.handle();
    if (!window) return;
    phase.ui.showControl(window, kProgressBar, false);
    phase.ui.showControl(window, kProgressAnimation, true);
    phase.ui.enableControl(window, kProgressCancelButton, false);
    startAnimation(phase.progress);
}

int showProductBox(RuntimePhase& phase, MessageId id, uint32_t style) {
    char text[256];
    loadMessageText(*phase.run.settings, phase.ui, id, text, sizeof text);
    return askUser(phase.messages, text, phase.run.ProductName(), style, kAnswerYes);
}

// A restart request: postponed with delayReboot, else asked once per run.
Next handleRestartRequest(RuntimePhase& phase, RuntimeStep& step) {
    if (phase.run.delayReboot) {
        phase.run.rebootPending = true;
        return Next::Continue;
    }
    if (step.rebootPromptShown) return Next::Continue;
    step.rebootPromptShown = true;
    // With /norestart nobody is asked: the hand-off registers the resume and
    // leaves the restart to the caller.
    if (phase.run.deployment.noRestart) {
        logLine(phase.log, kRestartNotAskedLine);
    } else if (showProductBox(phase, MessageId::Reboot, kBoxYesNo) != kAnswerYes) {
        closeProgressUi(phase.progress);
        phase.run.cancelled = 1;
        phase.run.endCause = kRestartDeclined;
        return stop(phase);
    }
    phase.run.rebootPending = true;
    return Next::Continue;
}

const char* runtimeName(RuntimeKind kind) {
    switch (kind) {
        case RuntimeKind::RuntimeDotNet: return kDotNetName;
        case RuntimeKind::RuntimeDotNetUpdate: return ".NET Framework update";
        default: return kWindowsInstallerName;
    }
}

// A failed runtime ends the run: the product would be installed without it,
// and a restart would not mend it.
Next reportRuntimeFailure(RuntimePhase& phase, RuntimeKind kind, uint32_t result) {
    closeProgressUi(phase.progress);
    char text[256];
    failureText(kInstallerFailureText, runtimeName(kind), result, text, sizeof text);
    logLine(phase.log, "Runtime %s failed with exit code %u", runtimeName(kind), static_cast<unsigned>(result));
    askUser(phase.messages, text, phase.run.ProductName(), kBoxOk);
    return stop(phase);
}

Next endCancelled(RuntimePhase& phase) {
    closeProgressUi(phase.progress);
    phase.run.cancelled = 1;
    phase.run.endCause = "the runtime installer was cancelled";
    return stop(phase);
}

Next runPass(RuntimePhase& phase, RuntimeStep& step, int runtimePass) {
    RuntimeKind kind = kindOfPass(step, runtimePass);
    if (obtainRuntimeInstaller(phase, step, kind) == Next::Stop) return Next::Stop;
    selectRuntimeSwitches(phase, step, runtimePass);
    uint32_t stamp = readWininitStamp(phase);
    if (step.dotNetRuntime) enterAnimationMode(phase);

    uint32_t result = runAndWait(phase.programs, step.installer.c_str(), step.switches.c_str());
    // Windows 9x: renames left in WININIT.INI wait for the next start.
    const bool renamesScheduled = result == 0 && readWininitStamp(phase) != stamp;

    bool unsupported = step.dotNetRuntime && result == kExitUnsupportedPackage && runtimePass == 0;
    if (unsupported) {
        closeProgressUi(phase.progress);
        runAndWait(phase.programs, step.installer.c_str(), kDotNetSwitches);
    }
    releaseInstallerFile(phase, step);
    if (unsupported) return stop(phase);
    if (result == kExitNeedsServicePack) {
        closeProgressUi(phase.progress);
        showProductBox(phase, MessageId::MinVerMessage, kBoxOk);
        return stop(phase);
    }
    pumpMessages(phase.progress);
    phase.processes.sleepMilliseconds(500);
    pumpMessages(phase.progress);
    // Configured switches make the installer's codes the author's business.
    if (step.customSwitches) return Next::Continue;
    switch (renamesScheduled ? ExitMeaning::Restart : runtimeExitCodes().meaningOf(result)) {
        case ExitMeaning::Success: return Next::Continue;
        case ExitMeaning::Restart: return handleRestartRequest(phase, step);
        case ExitMeaning::Cancel: return endCancelled(phase);
        case ExitMeaning::Failure: break;
    }
    return reportRuntimeFailure(phase, kind, result);
}

}  // namespace

// Ends the hold on the pass's installer and deletes what we put on disk: the
// one place a pass that ran gives its file and folder up, however it ends.
void releaseInstallerFile(RuntimePhase& phase, RuntimeStep& step) {
    step.installerLock.reset();
    if (step.installerIsOurs) phase.files.deleteFile(step.installer.c_str());
    removeRuntimeFolder(phase, step);
}

void selectRuntimeSwitches(RuntimePhase& phase, RuntimeStep& step, int runtimePass) {
    step.customSwitches = false;
    const char* builtIn = builtInSwitches(phase, step, runtimePass);
    step.switches.set(builtIn);
    if (step.dotNetRuntime) return;

    FixedText<128> configured;
    if (!phase.run.settings->runtimeSwitches(kMsiSwitches, configured.buffer(), configured.capacity())) return;
    if (!equalIgnoringCase(configured.c_str(), builtIn)) step.customSwitches = true;
    if (phase.run.delayReboot && equalIgnoringCase(configured.c_str(), kMsiSwitches)) {
        step.customSwitches = false;
        configured.set(kMsiDelayedSwitches);
    }
    step.switches.set(configured.c_str());
}

// Windows 9x applies WININIT.INI from the Windows folder at its next start,
// so that is where an installer leaves its renames.
uint32_t readWininitStamp(RuntimePhase& phase) {
    if (phase.system.platformIsNt()) return 0;
    char folder[256];
    size_t length = phase.system.windowsFolder(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return 0;
    FixedText<272> path;
    path.set(folder);
    appendToFolder(phase.system, path.buffer(), path.capacity(), "WININIT.INI");
    return phase.files.fileWriteTimeLow(path.c_str());
}

Next installRuntimes(RuntimePhase& phase, RuntimeStep& step) {
    step.rebootPromptShown = false;
    if (runPass(phase, step, 0) == Next::Stop) return Next::Stop;
    if (!step.dotNetRuntime || !dotNetUpdateOffered(*phase.run.settings)) return Next::Continue;
    if (runPass(phase, step, 1) == Next::Continue) return Next::Continue;
    // The framework ran: its animation must not outlive a failed update.
    closeProgressUi(phase.progress);
    return Next::Stop;
}

}  // namespace vexa
