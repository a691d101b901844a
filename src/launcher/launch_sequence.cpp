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
#include "launcher/exit_codes.h"
#include "run/messages.h"
#include "settings/quiet_switch.h"

namespace vexa {

Launch::Launch(Os& platform)
    : os(platform),
      log(platform, platform),
      progress(platform, platform, run, log),
      messages{platform, log, run},
      programs{platform, progress, messages, startUp.launcherFolder.c_str()},
      extractor{streams, platform, platform, progress, messages},
      language(run, platform, platform, progress, log),
      password(run, platform, progress, streams, log),
      runtime{{run, platform, platform, platform, platform, platform, streams, progress, log, messages, programs,
               extractor},
              platform,
              nullptr,
              nullptr,
              {}},
      prerequisites{runtime, platform, {}, {}, false, false, 0, {}},
      // The same tools: copied rather than built twice, which is smaller.
      handoff{runtime,
              platform,
              {startUp.modulePath.c_str(), startUp.launcherFolder.c_str(), startUp.commandTail.c_str()},
              {},
              {},
              {},
              {},
              false,
              {}} {}

namespace {

// What the /? box says behind the switch table's lines.
constexpr char kHelpClosing[] =
    "\nOther arguments go to msiexec: PROPERTY=value sets a property, /x removes the product, "
    "/* ARGS passes ARGS verbatim; msiexec's /qn and /qb run as /quiet and /passive.\n\n"
    "Exit codes under /quiet and /passive: 0 success, msiexec's own code, 1602 cancelled, "
    "1603 failed, 1638 a newer version is installed, 3010 restart needed, 1641 restarting.";

void openLog(Launch& launch) {
    const bool bySideFile = launch.run.settings == &launch.sideFileSettings;
    openRunLog(launch.log, launch.run,
               {launch.startUp.modulePath.c_str(), bySideFile ? launch.sideFileSettings.iniPath() : nullptr,
                launch.startUp.commandTail.c_str()});
}

// Before any settings: an unattended run still leaves a log, named after
// the launcher itself.
void reportDamagedLauncher(Launch& launch) {
    if (launch.run.unattended() || !launch.run.deployment.logPath.empty()) openLog(launch);
    showInstallMessage(launch.messages, nullptr);
}

// A person's box is captioned with the product's name when the payload
// names it; an unattended run's log keeps the launcher's own name.
const char* helpCaption(Launch& launch, SectionSearch search) {
    if (launch.run.unattended() || search != SectionSearch::Payload) return "Vexa Setup";
    launch.usePayloadSettings();
    if (!launch.payloadSettings.read(launch.streams.selfFile, launch.os)) {
        launch.run.settingsUnread = true;
        return "Vexa Setup";
    }
    const char* name = launch.run.ProductName();
    return name[0] ? name : "Vexa Setup";
}

// /? and /help: the launcher's switches, one line each from the switch
// table, and the exit codes; nothing installed. Unattended, into the log.
void showSwitchHelp(Launch& launch, SectionSearch search) {
    if (launch.run.unattended()) openLog(launch);
    static FixedText<1024> text;
    text.clear();
    for (size_t i = 0; i < kDeploymentSwitchCount; ++i) {
        text.append(kDeploymentSwitches[i].usage);
        text.append("\t");
        text.append(kDeploymentSwitches[i].help);
        text.append("\n");
    }
    text.append(kHelpClosing);
    askUser(launch.messages, text.c_str(), helpCaption(launch, search), kBoxOk);
    launch.run.runCompleted = true;
}

RunEnd endOf(const Run& run) {
    RunEnd end;
    end.installerRan = run.installerRan;
    end.installerExitCode = run.installerExitCode;
    end.restartStarted = run.rebootStarted;
    end.restartLeftToCaller = run.restartLeftToCaller;
    end.cancelled = run.cancelled != 0;
    end.newerVersionKept = run.newerVersionKept;
    end.completed = run.runCompleted;
    return end;
}

// Reads the launcher's own file up to its payload section; SideConfiguration
// and Payload leave the position at the section's first byte.
SectionSearch startUpRun(Launch& launch) {
    Os& os = launch.os;
    StartUp& startUp = launch.startUp;
    os.suppressFileErrorBoxes();
    if (!findCommandTail(os.commandLine(), startUp.commandTail.buffer(), startUp.commandTail.capacity())) {
        startUp.commandTail.clear();   // never cut: the run ends once the product's name is known
        startUp.commandTailTooLong = true;
    }
    takeDeploymentSwitches(startUp.commandTail.buffer(), launch.run.deployment);
    if (hasQuietSwitch(startUp.commandTail.c_str()) || launch.run.deployment.mode == DeploymentMode::Quiet)
        launch.run.quiet = true;
    // The administrator test: a filtered (not elevated) token cannot open
    // the service manager for writing.
    launch.run.account = (os.canOpenServiceManager() ? uint32_t{kAccountElevated} : 0u) |
                         (os.runsAsLocalSystem() ? uint32_t{kAccountLocalSystem} : 0u);

    // The system reports a path that did not fit with the whole capacity;
    // one of capacity - 1 characters fits with its NUL.
    if (os.executablePath(startUp.modulePath.buffer(), startUp.modulePath.capacity()) >= startUp.modulePath.capacity())
        startUp.modulePath.clear();    // a cut path would name another file
    if (!startUp.modulePath.empty()) {
        FixedText<256> sourceDir;
        splitLauncherPath(os, startUp.modulePath.c_str(), sourceDir.buffer(), sourceDir.capacity(),
                          startUp.launcherFolder.buffer(), startUp.launcherFolder.capacity());
        os.setEnvironmentVariable("VexaSourceDir", sourceDir.c_str());
    }

    PayloadStreams& streams = launch.streams;
    if (startUp.modulePath.empty()) return SectionSearch::NotFound;
    streams.selfFile.open(os, startUp.modulePath.c_str());
    if (!streams.selfFile.isOpen()) return SectionSearch::NotFound;
    buildCrcTable(streams);
    SectionSearch search = locatePayloadSection(streams.selfFile, streams.ioBuffer, startUp.payloadSection);
    // The header probe is still in the work buffer: the size check takes the
    // signature from it instead of reading the header again.
    startUp.certificateTable = certificateTableOf(streams.ioBuffer, kHeaderProbeSize);
    return search;
}

// A payload configures the run from its ConfigBlock and indexes its
// streams; a launcher without one reads its side file (and without a
// product there is nothing to install: exit 0, silently).
Next configureRun(Launch& launch, SectionSearch search) {
    Run& run = launch.run;
    if (search == SectionSearch::SideConfiguration) {
        launch.useSideFileSettings();
        if (!launch.sideFileSettings.read(launch.os, launch.startUp.modulePath.c_str())) {
            run.settingsUnread = true;
            if (run.unattended() || !run.deployment.logPath.empty()) openLog(launch);
            run.endCause = "no product is configured";
            return run.stop(kExitNormal);
        }
        if (launch.sideFileSettings.quietByDefault()) run.quiet = true;
    } else {
        launch.usePayloadSettings();
        SelfFile& self = launch.streams.selfFile;
        if (!launch.payloadSettings.read(self, launch.os)) {
            run.settingsUnread = true;
            reportDamagedLauncher(launch);
            return run.stop(kExitNormal);
        }
        launch.streams.index.build(self, launch.payloadSettings.block(), self.position());
        launch.payloadSettings.readOptions(self, launch.startUp.payloadSection);
    }
    run.delayReboot = run.settings->delayReboot();
    return Next::Continue;
}

// A runtime older than Windows Installer 2.0 cannot postpone its restart.
void applyDelayRebootRule(Run& run) {
    uint32_t required = run.settings->requiredVersion().ms;
    if (required != 0 && static_cast<int32_t>(required & 0xFFFF0000u) < 0x20000) run.delayReboot = 0;
}

// An Authenticode signature appended after the build is not counted; bytes
// behind it or hidden inside it, or a table elsewhere, leave the whole size
// to compare.
Next checkExpectedFileSize(Launch& launch) {
    int32_t expected = launch.run.settings->expectedFileSize();
    if (expected == 0) return Next::Continue;
    if (sizeBeforeSigning(launch.streams.selfFile, launch.startUp.certificateTable) == expected)
        return Next::Continue;
    showInstallMessage(launch.messages, nullptr);
    return launch.run.stop(kExitNormal);
}

// A prerequisite's restart follows the product only when msiexec did its
// part: a failure's code must reach the caller, and 1641 is a restart
// already under way.
bool productWentWell(const Run& run) {
    if (run.runCompleted) return true;
    return run.installerRan && (run.installerExitCode == 0 || run.installerExitCode == 3010);
}

// Every end of the run returns here; runLauncher then releases what it made.
int runPhases(Launch& launch) {
    Run& run = launch.run;
    SectionSearch search = startUpRun(launch);
    if (run.deployment.help) {
        showSwitchHelp(launch, search);
        return kExitNormal;
    }
    if (search == SectionSearch::NotFound) {
        reportDamagedLauncher(launch);
        return kExitNormal;
    }
    if (configureRun(launch, search) == Next::Stop) return run.exitCode;
    if (!launch.log.isOpen()) openLog(launch);
    if (launch.startUp.commandTailTooLong) {
        showCommandLineTooLong(launch.handoff);
        return kExitFailed;
    }

    chooseLanguage(launch.language);
    logLine(launch.log, "Language: entry %d%s", static_cast<int>(run.languageIndex),
            run.cancelled ? ", the choice was cancelled" : "");
    applyDelayRebootRule(run);
    if (run.cancelled) return kExitNormal;

    HandoffPhase& handoff = launch.handoff;
    removeResumeValue(handoff);   // of this product, when the settings name one
    if (checkExpectedFileSize(launch) == Next::Stop) return run.exitCode;
    Next runtime = ensureRuntime(launch.runtime);
    if (run.programNotStarted) return kExitFailed;   // its box was shown; nothing further is installed
    if (runtime == Next::Stop) return run.exitCode;
    Next prerequisites = ensurePrerequisites(launch.prerequisites);
    if (run.programNotStarted) return kExitFailed;
    if (run.resumeLauncher) {
        restartForPrerequisites(handoff, true);
        return run.exitCode;
    }
    if (prerequisites == Next::Stop) return run.exitCode;
    if (run.settings->locked() && runPasswordPhase(launch.password) == Next::Stop) return run.exitCode;
    // Without a product code, a version and RemovePrevious the phase goes on at once.
    if (removePreviousVersion(handoff) == Next::Stop) return run.exitCode;
    if (placePackage(handoff) == Next::Stop) return run.exitCode;
    if (placeTransform(handoff) == Next::Stop) return run.exitCode;
    closeProgressUi(launch.progress);
    composeInstallerCommandLine(handoff);
    launchInstaller(handoff);
    if (run.restartAfterProduct && productWentWell(run)) restartForPrerequisites(handoff, false);
    return run.exitCode;
}

}  // namespace

int runLauncher(Launch& launch) {
    int code = runPhases(launch);
    // A deployment system reads Windows Installer's codes; a person's run
    // keeps the launcher's own, unless the author asked for msiexec's.
    const Run& run = launch.run;
    if (run.unattended() || (run.configured() && run.settings->passInstallerExitCode()))
        code = installerStyleExitCode(endOf(run));
    finalCleanup(launch);
    closeRunLog(launch.log, launch.run, code, launch.handoff.end());
    return code;
}

// Safe to call more than once: each release clears what it released.
void finalCleanup(Launch& launch) {
    closeProgressUi(launch.progress);
    freeCrcTable(launch.streams);
    launch.streams.selfFile.close();
    launch.progress.font.reset();
}

}  // namespace vexa
