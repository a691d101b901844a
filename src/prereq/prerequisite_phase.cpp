// The prerequisites' phase: each entry read, skipped, checked, run and
// checked again, in the order of its number.

#include "prereq/prerequisite_phase.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "os/platform_constants.h"
#include "payload/message_texts.h"
#include "prereq/dotnet_release.h"
#include "prereq/runtime_detection.h"
#include "prereq/runtime_installation.h"
#include "run/file_system.h"
#include "run/messages.h"
#include "run/progress_window.h"
#include "run/run_log.h"

namespace vexa {

namespace {

constexpr char kWusaProgram[] = "\\wusa.exe";
constexpr char kMsiQuietArguments[] = "/qn";
// A downloaded installer's name in its private folder, by InstallerKind.
constexpr const char* kDownloadedNames[] = {"", "prerequisite.exe", "prerequisite.msi", "prerequisite.msu"};

Next failEntry(PrerequisitePhase& phase, const char* text) {
    closeProgressUi(phase.tools.progress);
    askUser(phase.tools.messages, text, phase.tools.run.ProductName(), kBoxOk);
    return phase.tools.run.stop(kExitNormal);
}

// vexapack refuses such entries; a side file may still hold one, and an
// entry that cannot be read is neither skipped nor run.
Next refuseEntry(PrerequisitePhase& phase) {
    FixedText<192> text;
    text.set(phase.entry.name);
    text.append(": this setup's entry cannot be read, so it is not installed.");
    return failEntry(phase, text.c_str());
}

Next readEntry(PrerequisitePhase& phase, int number) {
    // Each value of the entry read once, by key; a missing one reads as "",
    // except that the quiet arguments tell none from empty ones.
    const char* values[kPrerequisiteKeyCount];
    for (int key = 0; key < kPrerequisiteKeyCount; ++key)
        values[key] = phase.tools.run.settings->prerequisiteText(number, static_cast<PrerequisiteKey>(key));
    const char* quiet = values[static_cast<int>(PrerequisiteKey::QuietArgs)];
    for (const char*& value : values)
        if (!value) value = "";
    auto valueOf = [&values](PrerequisiteKey key) { return values[static_cast<int>(key)]; };

    // Built afresh in place: an assignment from PrerequisiteEntry{} would
    // fill a temporary of the same size first and copy it over.
    static_assert(std::is_trivially_destructible_v<PrerequisiteEntry>);
    PrerequisiteEntry& entry = *new (&phase.entry) PrerequisiteEntry{};
    entry.number = number;
    entry.name = valueOf(PrerequisiteKey::Name);
    entry.checkText.set(valueOf(PrerequisiteKey::Check));
    entry.version = valueOf(PrerequisiteKey::Version);
    entry.file = valueOf(PrerequisiteKey::File);
    entry.streamSize = parseDecimal(valueOf(PrerequisiteKey::StreamSize));
    const char* url = valueOf(PrerequisiteKey::Url);
    entry.downloaded = url[0] != '\0';
    if (entry.downloaded) phase.pass.url.set(url);
    entry.downloadSize = parseDecimal(valueOf(PrerequisiteKey::Size));
    entry.hashReadable = parseSha256Hex(valueOf(PrerequisiteKey::Hash), entry.hash);
    entry.kind = installerKindOf(entry.downloaded ? url : entry.file);
    if (entry.downloaded && entry.kind == InstallerKind::Unknown) entry.kind = InstallerKind::Exe;
    // Unattended: the quiet arguments, else the attended ones; an .msi runs with /qn.
    if (!phase.tools.run.unattended() || (!quiet && entry.kind != InstallerKind::Msi))
        entry.arguments = valueOf(PrerequisiteKey::Args);
    else
        entry.arguments = quiet ? quiet : kMsiQuietArguments;
    logLine(phase.tools.log, "Prerequisite %d: %s; check: %s%s%s", number, entry.name,
            entry.checkText.empty() ? "none, it always runs" : entry.checkText.c_str(),
            entry.version[0] ? ", at least " : "", entry.version);

    if (!parsePrerequisiteCheck(entry.checkText.buffer(), entry.check) ||
        !parseArchitecture(valueOf(PrerequisiteKey::Architecture), entry.architecture) ||
        !parseExitCodeTable(valueOf(PrerequisiteKey::ExitCodes), entry.exitCodes) ||
        entry.kind == InstallerKind::Unknown || (!entry.file[0] && !entry.downloaded))
        return refuseEntry(phase);
    if (entry.check.kind == CheckKind::NetFx) {
        // The Framework's Release, read like any registry number. Without a
        // version the least is 4.5's: the empty text reads as 0.0, and the
        // first version of the table, 4.5, is the one at or above it.
        entry.check.subject = kDotNetFullKey;
        entry.check.valueName = kDotNetReleaseValue;
        entry.hasLeast = true;
        entry.least.parts[0] = leastDotNetRelease(parseRequiredVersion(entry.version));
        return Next::Continue;
    }
    entry.hasLeast = entry.version[0] != '\0';
    if (entry.hasLeast && !parseCheckVersion(entry.version, entry.least)) return refuseEntry(phase);
    return Next::Continue;
}

bool forThisMachine(PrerequisitePhase& phase, Architecture architecture) {
    const NativeMachine machine = phase.tools.system.nativeMachine();
    switch (architecture) {
        case Architecture::X86: return true;
        case Architecture::X64: return machine == NativeMachine::X64;
        case Architecture::Arm64: return machine == NativeMachine::Arm64;
    }
    return false;
}

CheckFinding checkAndLog(PrerequisitePhase& phase, const char* when) {
    const PrerequisiteEntry& entry = phase.entry;
    // Without a check nothing is read and nothing is found: the entry runs.
    CheckFinding finding = checkPrerequisite(phase, entry, entry.architecture != Architecture::X86);
    if (entry.check.kind != CheckKind::None)
        logLine(phase.tools.log, "Prerequisite %d %s: found %s; %s", entry.number, when, finding.found.c_str(),
                finding.present ? "installed" : "missing");
    return finding;
}

InstallerSource sourceOf(PrerequisitePhase& phase, int64_t streamAt) {
    const PrerequisiteEntry& entry = phase.entry;
    InstallerSource source;
    source.fileName = entry.file;
    if (entry.downloaded) {
        source.downloaded = true;
        source.downloadSize = entry.downloadSize;
        source.minimumSize = entry.downloadSize;
        // A downloaded installer runs only with its own SHA-256.
        source.pinned = true;
        source.pin = entry.hashReadable ? entry.hash : nullptr;
        source.fileName = kDownloadedNames[static_cast<int>(entry.kind)];
    } else if (entry.streamSize > 0) {
        source.stream = streamAt >= 0 ? StreamEntry{streamAt, entry.streamSize} : StreamEntry{0, -1};
    } else {
        source.programNamed = true;   // the side file names the installer
        phase.pass.url.set(entry.file);
    }
    return source;
}

uint32_t runInstaller(PrerequisitePhase& phase) {
    const PrerequisiteEntry& entry = phase.entry;
    const char* path = phase.pass.installer.c_str();
    if (entry.kind == InstallerKind::Exe) return runAndWait(phase.tools.programs, path, entry.arguments);
    FixedText<272> program;
    const bool msi = entry.kind == InstallerKind::Msi;
    if (!systemProgramPath(phase.tools.system, msi ? kInstallerProgramInSystemFolder : kWusaProgram, program.buffer(),
                           program.capacity())) {
        reportStartFailure(phase.tools.programs, msi ? "msiexec.exe" : "wusa.exe", kSystemFolderUnknown);
        return 0;
    }
    FixedText<kCommandLineCapacity>& parameters = phase.parameters;
    parameters.set(msi ? "/i \"" : "\"");
    parameters.append(path);
    parameters.append(msi ? "\" " : "\" /quiet /norestart");
    if (msi) parameters.append(entry.arguments);
    return runAndWait(phase.tools.programs, program.c_str(), parameters.c_str());
}

void logEnd(PrerequisitePhase& phase, uint32_t code, const char* what) {
    logLine(phase.tools.log, "Prerequisite %d: exit code %u, %s", phase.entry.number, static_cast<unsigned>(code), what);
}

Next reportFailure(PrerequisitePhase& phase, uint32_t code, const char* why) {
    logEnd(phase, code, why);
    const char* configured = phase.tools.run.settings->launcherText(LauncherText::PrerequisiteError,
                                                                   phase.tools.run.languageIndex);
    char text[512];
    failureText(configured ? configured : kInstallerFailureText, phase.entry.name, code, text,
                sizeof text);
    return failEntry(phase, text);
}

// A missing entry after a good run: gone on, or only there after a restart.
Next afterRun(PrerequisitePhase& phase, uint32_t code, ExitMeaning meaning) {
    Run& run = phase.tools.run;
    if (meaning == ExitMeaning::Restart) phase.restartRequested = true;
    if (phase.entry.check.kind == CheckKind::None || checkAndLog(phase, "after its run").present) {
        logEnd(phase, code, meaning == ExitMeaning::Restart ? "installed, a restart is needed" : "installed");
        return Next::Continue;
    }
    if (!phase.restartRequested) return reportFailure(phase, code, "installed but not found");
    // What it installed shows after the restart: the rest waits for it.
    logEnd(phase, code, "found only after the restart: setup runs again after it");
    closeProgressUi(phase.tools.progress);
    run.resumeLauncher = true;
    return Next::Stop;
}

Next installEntry(PrerequisitePhase& phase, int64_t streamAt) {
    RuntimePhase& tools = phase.tools;
    if (!phase.administratorChecked && tools.system.platformIsNt()) {
        phase.administratorChecked = true;
        if (checkAdministrator(tools) == Next::Stop) return Next::Stop;
    }
    ensureProgressWindow(tools.progress);
    showPrerequisiteText(tools.progress, phase.entry.name);
    pumpMessages(tools.progress);
    phase.pass.ntPlatform = tools.system.platformIsNt();
    if (obtainInstaller(tools, phase.pass, sourceOf(phase, streamAt)) == Next::Stop) return Next::Stop;
    const uint32_t code = runInstaller(phase);
    tools.log.prerequisiteRan = true;
    releaseInstallerFile(tools, phase.pass);
    showProgressText(tools.progress, false);
    if (tools.run.programNotStarted) return Next::Stop;
    const ExitMeaning meaning = phase.entry.exitCodes.meaningOf(code);
    switch (meaning) {
        case ExitMeaning::Success:
        case ExitMeaning::Restart: return afterRun(phase, code, meaning);
        case ExitMeaning::Cancel:
            logEnd(phase, code, "cancelled");
            closeProgressUi(tools.progress);
            tools.run.cancelled = 1;
            tools.run.endCause = "a prerequisite's installer was cancelled";
            return tools.run.stop(kExitNormal);
        case ExitMeaning::Failure: break;
    }
    return reportFailure(phase, code, "failed");
}

}  // namespace

Next ensurePrerequisites(PrerequisitePhase& phase) {
    Settings& settings = *phase.tools.run.settings;
    phase.nextStream = phase.tools.streams.index.streamsEnd();
    phase.restartRequested = false;
    for (int number = 1; number <= kMaxPrerequisites && settings.prerequisiteText(number, PrerequisiteKey::Name);
         ++number) {
        if (readEntry(phase, number) == Next::Stop) return Next::Stop;
        // Every packed entry's stream stands behind the one before, skipped or not.
        const int64_t streamAt = phase.nextStream;
        if (streamAt >= 0 && phase.entry.streamSize > 0) phase.nextStream += phase.entry.streamSize;
        if (!forThisMachine(phase, phase.entry.architecture)) {
            logLine(phase.tools.log, "Prerequisite %d skipped: not for this machine", number);
            continue;
        }
        if (checkAndLog(phase, "before").present) continue;
        if (installEntry(phase, streamAt) == Next::Stop) return Next::Stop;
    }
    // Asked for by an entry that is there: the product goes on, the restart follows it.
    if (phase.restartRequested) phase.tools.run.restartAfterProduct = true;
    return Next::Continue;
}

}  // namespace vexa
