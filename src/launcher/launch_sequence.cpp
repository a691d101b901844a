// The entry point's run: start-up, configuration, the language step, then the
// phases in the fixed order of the payload's data. Every phase continues from
// the one read position of the launcher's own file, so the order cannot change.

#include "base/fixed_text.h"
#include "launcher/phases.h"
#include "launcher/startup.h"
#include "format/config_block.h"

namespace vexa {

namespace {

Next stop(LaunchState& state, int code) {
    state.exitCode = code;
    return Next::Stop;
}

Next StartUp(LaunchState& state) {
    Os& os = *state.os;
    os.suppressFileErrorBoxes();
    if (!FindCommandTail(os.commandLine(), state.commandTail.buffer(), state.commandTail.capacity()))
        state.commandTail.clear();   // a tail too long for our buffers is dropped, not cut
    DetectQuietSwitch(state, state.commandTail.c_str());

    if (os.executablePath(state.modulePath.buffer(), state.modulePath.capacity()) + 1 >=
        state.modulePath.capacity())
        state.modulePath.clear();    // a cut path would name another file
    if (!state.modulePath.empty()) {
        FixedText<256> sourceDir;
        SplitLauncherPath(state.modulePath.c_str(), sourceDir.buffer(), sourceDir.capacity(),
                          state.launcherFolder.buffer(), state.launcherFolder.capacity());
        os.setEnvironmentVariable("VexaSourceDir", sourceDir.c_str());
    }

    FileHandle self = state.modulePath.empty() ? kNoFile : os.openForReading(state.modulePath.c_str());
    if (self == kNoFile) {
        ShowInstallMessage(state, nullptr);
        return stop(state, kExitNormal);
    }
    state.selfFile.attach(&os, self);
    BuildCrcTable(state);

    PayloadSection section;
    switch (locatePayloadSection(state.selfFile, state.ioBuffer, section)) {
        case SectionSearch::NotFound:
            ShowInstallMessage(state, nullptr);
            return stop(state, kExitNormal);
        case SectionSearch::SideConfiguration:
            state.hasPayload = false;
            break;
        case SectionSearch::Payload:
            state.hasPayload = true;
            break;
    }
    return Next::Continue;
}

Next Configure(LaunchState& state) {
    if (!state.hasPayload) return ReadSideConfiguration(state);
    state.removePrevious = true;
    if (!readConfigBlock(state.selfFile, state.config)) {
        ShowInstallMessage(state, nullptr);
        return stop(state, kExitNormal);
    }
    state.delayReboot = state.config.DelayReboot;
    state.dotNetMode = state.config.dotNetMode;
    return Next::Continue;
}

// A runtime older than Windows Installer 2.0 cannot postpone its restart.
void ApplyDelayRebootRule(LaunchState& state) {
    uint32_t required = state.config.requiredVersionMS;
    if (required != 0 && static_cast<int32_t>(required & 0xFFFF0000u) < 0x20000) state.delayReboot = 0;
}

Next CheckExpectedFileSize(LaunchState& state) {
    if (!state.hasPayload || state.config.expectedFileSize == 0) return Next::Continue;
    if (state.selfFile.size() == state.config.expectedFileSize) return Next::Continue;
    ShowInstallMessage(state, nullptr);
    return stop(state, kExitNormal);
}

bool ShouldRemovePreviousVersion(const LaunchState& state) {
    return !state.config.ProductCode.empty() && !state.config.ProductVersion.empty() && state.removePrevious;
}

}  // namespace

int RunLauncher(LaunchState& state) {
    if (StartUp(state) == Next::Stop) return state.exitCode;
    if (Configure(state) == Next::Stop) return state.exitCode;

    ChooseLanguage(state);
    ApplyDelayRebootRule(state);
    if (state.cancelled) {
        if (state.dialogFont) state.os->deleteFont(state.dialogFont);
        state.dialogFont = nullptr;
        return kExitNormal;
    }

    if (!state.config.ProductCode.empty()) RemoveResumeValue(state);
    if (CheckExpectedFileSize(state) == Next::Stop) return state.exitCode;
    if (EnsureRuntime(state) == Next::Stop) return state.exitCode;
    if (state.passwordLocked() && RunPasswordPhase(state) == Next::Stop) return state.exitCode;
    if (ShouldRemovePreviousVersion(state) && RemovePreviousVersion(state) == Next::Stop)
        return state.exitCode;
    if (PlacePackage(state) == Next::Stop) return state.exitCode;
    if (PlaceTransform(state) == Next::Stop) return state.exitCode;
    CloseProgressUi(state);
    ComposeInstallerCommandLine(state);
    LaunchInstaller(state);
    FinalCleanup(state);
    return state.exitCode;
}

void FinalCleanup(LaunchState& state) {
    CloseProgressUi(state);
    FreeCrcTable(state);
    state.selfFile.close();
    if (state.dialogFont) state.os->deleteFont(state.dialogFont);
    state.dialogFont = nullptr;
}

}  // namespace vexa
