// The entry point's run: start-up, configuration, the language step, then
// the phases in their fixed order. Each phase takes what it needs from the
// settings and opens its streams by their entries in the payload index.

#include "launcher/launch_sequence.h"

#include "base/fixed_text.h"
#include "format/config_block.h"
#include "format/pe_security.h"
#include "handoff/command_line.h"
#include "handoff/placement.h"
#include "handoff/previous_version.h"
#include "handoff/resume.h"
#include "launcher/startup.h"
#include "password/password.h"
#include "prereq/runtime_phase.h"
#include "run/messages.h"
#include "run/progress_window.h"
#include "run/run_log.h"
#include "run/stream_extraction.h"
#include "ui/language_dialog.h"

namespace vexa {

namespace {

Next stop(LaunchState& state, int code) {
    state.exitCode = code;
    return Next::Stop;
}

// Reads the launcher's own file up to its payload section; SideConfiguration
// and Payload leave the position at the section's first byte.
SectionSearch StartUp(LaunchState& state) {
    Os& os = *state.os;
    os.suppressFileErrorBoxes();
    if (!FindCommandTail(os.commandLine(), state.commandTail.buffer(), state.commandTail.capacity())) {
        state.commandTail.clear();   // never cut: the run ends once the product's name is known
        state.commandTailTooLong = true;
    }
    DetectQuietSwitch(state, state.commandTail.c_str());

    // The system reports a path that did not fit with the whole capacity;
    // one of capacity - 1 characters fits with its NUL.
    if (os.executablePath(state.modulePath.buffer(), state.modulePath.capacity()) >= state.modulePath.capacity())
        state.modulePath.clear();    // a cut path would name another file
    if (!state.modulePath.empty()) {
        FixedText<256> sourceDir;
        SplitLauncherPath(os, state.modulePath.c_str(), sourceDir.buffer(), sourceDir.capacity(),
                          state.launcherFolder.buffer(), state.launcherFolder.capacity());
        os.setEnvironmentVariable("VexaSourceDir", sourceDir.c_str());
    }

    FileHandle self = state.modulePath.empty() ? kNoFile : os.openForReading(state.modulePath.c_str());
    if (self == kNoFile) return SectionSearch::NotFound;
    state.selfFile.attach(&os, self);
    BuildCrcTable(state);
    SectionSearch search = locatePayloadSection(state.selfFile, state.ioBuffer, state.payloadSection);
    // The header probe is still in the work buffer: the size check takes the
    // signature from it instead of reading the header again.
    state.certificateTable = certificateTableOf(state.ioBuffer, kHeaderProbeSize);
    return search;
}

// A payload configures the run from its ConfigBlock and indexes its
// streams; a launcher without one reads its side file (and without a
// product there is nothing to install: exit 0, silently).
Next Configure(LaunchState& state, SectionSearch search) {
    if (search == SectionSearch::SideConfiguration) {
        state.useSideFileSettings();
        if (!state.sideFileSettings.read(*state.os, state.modulePath.c_str())) return stop(state, kExitNormal);
        if (state.sideFileSettings.quietByDefault()) state.quiet = true;
    } else {
        state.usePayloadSettings();
        if (!state.payloadSettings.read(state.selfFile, *state.os)) {
            ShowInstallMessage(state, nullptr);
            return stop(state, kExitNormal);
        }
        state.payloadIndex.build(state.selfFile, state.payloadSettings.block(), state.selfFile.position());
        state.payloadSettings.readOptions(state.selfFile, state.payloadSection);
    }
    state.delayReboot = state.settings->delayReboot();
    return Next::Continue;
}

// A runtime older than Windows Installer 2.0 cannot postpone its restart.
void ApplyDelayRebootRule(LaunchState& state) {
    uint32_t required = state.settings->requiredVersion().ms;
    if (required != 0 && static_cast<int32_t>(required & 0xFFFF0000u) < 0x20000) state.delayReboot = 0;
}

// An Authenticode signature appended after the build is not counted; bytes
// behind it or hidden inside it, or a table elsewhere, leave the whole size
// to compare.
Next CheckExpectedFileSize(LaunchState& state) {
    int32_t expected = state.settings->expectedFileSize();
    if (expected == 0) return Next::Continue;
    if (sizeBeforeSigning(state.selfFile, state.certificateTable) == expected) return Next::Continue;
    ShowInstallMessage(state, nullptr);
    return stop(state, kExitNormal);
}

bool ShouldRemovePreviousVersion(LaunchState& state) {
    Settings& settings = *state.settings;
    return settings.productCode()[0] != '\0' && settings.productVersion()[0] != '\0' && settings.removePrevious();
}

// Every end of the run returns here; RunLauncher then releases what it made.
int RunPhases(LaunchState& state) {
    SectionSearch search = StartUp(state);
    if (search == SectionSearch::NotFound) {
        ShowInstallMessage(state, nullptr);
        return kExitNormal;
    }
    if (Configure(state, search) == Next::Stop) return state.exitCode;
    OpenRunLog(state);
    if (state.commandTailTooLong) {
        ShowCommandLineTooLong(state);
        return kExitFailed;
    }

    ChooseLanguage(state);
    LogLine(state, "Language: entry %d%s", static_cast<int>(state.languageIndex), state.cancelled ? ", the choice was cancelled" : "");
    ApplyDelayRebootRule(state);
    if (state.cancelled) return kExitNormal;

    if (state.settings->productCode()[0] != '\0') RemoveResumeValue(state);
    if (CheckExpectedFileSize(state) == Next::Stop) return state.exitCode;
    Next runtime = EnsureRuntime(state);
    if (state.programNotStarted) return kExitFailed;   // its box was shown; nothing further is installed
    if (runtime == Next::Stop) return state.exitCode;
    if (state.settings->locked() && RunPasswordPhase(state) == Next::Stop) return state.exitCode;
    if (ShouldRemovePreviousVersion(state) && RemovePreviousVersion(state) == Next::Stop) return state.exitCode;
    if (PlacePackage(state) == Next::Stop) return state.exitCode;
    if (PlaceTransform(state) == Next::Stop) return state.exitCode;
    CloseProgressUi(state);
    ComposeInstallerCommandLine(state);
    LaunchInstaller(state);
    return state.exitCode;
}

}  // namespace

int RunLauncher(LaunchState& state) {
    int code = RunPhases(state);
    FinalCleanup(state);
    CloseRunLog(state, code);
    return code;
}

// Safe to call more than once: each release clears what it released.
void FinalCleanup(LaunchState& state) {
    CloseProgressUi(state);
    FreeCrcTable(state);
    state.selfFile.close();
    if (state.dialogFont) state.os->deleteFont(state.dialogFont);
    state.dialogFont = nullptr;
}

}  // namespace vexa
