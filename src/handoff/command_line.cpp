// Composing msiexec's command line from the launcher's tail, the configured
// default arguments and the placed files, and starting msiexec.
//
// Quoting: paths are placed inside double quotes as they stand. A path never
// holds a double quote on Windows, so no escaping is needed; the tail and the
// configured default are the user's and the author's own msiexec arguments
// and are passed on unchanged.

#include "handoff/command_line.h"

#include <cstring>

#include "base/fixed_text.h"
#include "os/platform_constants.h"
#include "handoff/resume.h"
#include "run/messages.h"
#include "run/program_run.h"
#include "run/progress_window.h"
#include "run/run_log.h"

namespace vexa {

namespace {

template <size_t N>
void Append(HandoffPhase& phase, FixedText<N>& text, const char* more) {
    if (text.size() + std::strlen(more) >= N) phase.commandLineTooLong = true;
    text.append(more);
}

// A quoted property or target: ` NAME="value"` (or ` "value"` without a name).
template <size_t N>
void AppendQuoted(HandoffPhase& phase, FixedText<N>& text, const char* name, const char* value) {
    Append(phase, text, " ");
    Append(phase, text, name);
    Append(phase, text, "\"");
    Append(phase, text, value);
    Append(phase, text, "\"");
}

// Expanded straight into the target. A failed expansion leaves the buffer's
// content undefined: it is emptied, and the command line is not run.
template <size_t N>
void SetExpanded(HandoffPhase& phase, FixedText<N>& target, const char* text) {
    if (!phase.processes.expandEnvironment(text, target.buffer(), target.capacity())) {
        target.clear();
        phase.commandLineTooLong = true;
    }
}

// "/*" then blanks: the rest is msiexec's command line, taken verbatim.
const char* VerbatimText(const char* text) {
    if (text[0] != '/' || text[1] != '*') return nullptr;
    const char* rest = text + 2;
    while (*rest == ' ') ++rest;
    return rest;
}

bool HasActionSwitch(const char* args) {
    for (const char* p = args; *p; ++p) {
        if (*p != '/') continue;
        char letter = static_cast<char>(p[1] & ~0x20);
        if (letter == 'A' || letter == 'I' || letter == 'J' || letter == 'X') return true;
    }
    return false;
}

// msiexec by its full path: a bare name would let the shell's search run a
// program planted beside the launcher or in the current folder.
bool UseSystemInstaller(HandoffPhase& phase) {
    char systemFolder[260];
    size_t length = phase.system.systemFolder(systemFolder, sizeof systemFolder);
    if (length == 0 || length >= sizeof systemFolder) return false;
    phase.installerProgram.set(systemFolder);
    phase.installerProgram.append(kInstallerProgramInSystemFolder);
    return true;
}

}  // namespace

void ComposeInstallerCommandLine(HandoffPhase& phase) {
    ComposeCommandLine(phase, {phase.packagePath.c_str(), phase.transformPath.c_str(), phase.run.settings->transformMsi()});
}

void ComposeCommandLine(HandoffPhase& phase, const HandoffPaths& paths) {
    const char* tail = phase.launcher.commandTail;
    const bool productIsTransform = paths.transformMsi[0] != '\0';
    phase.installerArgs.clear();
    phase.installerCommandLine.clear();

    if (tail[0] == '\0')
        phase.run.settings->text(SettingText::DefaultArguments, phase.installerArgs.buffer(), phase.installerArgs.capacity());
    // The language transform goes with the default arguments. When the
    // product stream is a transform too, both go into one TRANSFORMS value
    // behind the target (msiexec keeps only one), unless the default is
    // verbatim and so never gets a target.
    const bool languageTransform = tail[0] == '\0' && paths.transform[0] != '\0';
    if (languageTransform && (!productIsTransform || VerbatimText(phase.installerArgs.c_str())))
        AppendQuoted(phase, phase.installerArgs, "TRANSFORMS=", paths.transform);

    if (const char* verbatim = VerbatimText(tail)) {
        SetExpanded(phase, phase.installerCommandLine, verbatim);
        return;
    }
    if (tail[0] != '\0')
        SetExpanded(phase, phase.installerArgs, tail);   // replaces the default and the transform
    else if (phase.installerArgs.empty())
        phase.installerArgs.set("/I");

    if (const char* verbatim = VerbatimText(phase.installerArgs.c_str())) {
        SetExpanded(phase, phase.installerCommandLine, verbatim);
        return;
    }
    if (phase.installerArgs.empty())
        phase.installerArgs.set("/I");
    else if (!HasActionSwitch(phase.installerArgs.c_str()))
        Append(phase, phase.installerArgs, " /I");

    Append(phase, phase.installerCommandLine, phase.installerArgs.c_str());
    AppendQuoted(phase, phase.installerCommandLine, "", productIsTransform ? paths.transformMsi : paths.package);
    if (!productIsTransform) return;
    // The product transform first: the language transform applies on top of it.
    Append(phase, phase.installerCommandLine, " TRANSFORMS=\"");
    Append(phase, phase.installerCommandLine, paths.package);
    if (languageTransform) {
        Append(phase, phase.installerCommandLine, ";");
        Append(phase, phase.installerCommandLine, paths.transform);
    }
    Append(phase, phase.installerCommandLine, "\"");
}

void AppendLauncherPath(HandoffPhase& phase, const char* launcherPath) {
    AppendQuoted(phase, phase.installerCommandLine, "VEXA_SETUP_EXE_PATH=", launcherPath);
}

void ShowCommandLineTooLong(HandoffPhase& phase) {
    phase.ui.messageBox("The command line is too long: the product cannot be installed with it.",
                         phase.run.ProductName(), kBoxOk);
}

void LaunchInstaller(HandoffPhase& phase) {
    PumpMessages(phase.progress);
    // "/*" alone: nothing to run. An expansion that failed left the line empty too.
    if (phase.installerCommandLine.empty() && !phase.commandLineTooLong) return;
    AppendLauncherPath(phase, phase.launcher.launcherPath);

    if (!UseSystemInstaller(phase)) {
        ReportStartFailure(phase.programs, kInstallerProgramInSystemFolder + 1, "The system folder is not known.");
        return;
    }
    bool restartNow = phase.run.rebootPending && !phase.run.delayReboot;
    if (phase.run.rebootPending && phase.run.delayReboot) {
        FixedText<260> location;
        if (phase.registry.readRegistryText(RegistryRoot::LocalMachine,
                                       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer",
                                       "InstallerLocation", location.buffer(), location.capacity()) &&
            !location.empty()) {
            phase.processes.setCurrentFolder(location.c_str());
            phase.installerProgram.set(location.c_str());
            phase.installerProgram.append("\\MSIEXEC.EXE");
        }
        Append(phase, phase.installerCommandLine, " VEXADELAYEDREBOOT=1");
    }
    // The system starts `"program" arguments`, within its own limit.
    if (phase.installerProgram.size() + 3 + phase.installerCommandLine.size() >= kCommandLineCapacity)
        phase.commandLineTooLong = true;
    if (phase.commandLineTooLong) {
        // A cut command line could name another file or drop a switch; run nothing.
        ShowCommandLineTooLong(phase);
        phase.run.exitCode = kExitFailed;
        return;
    }
    LogLine(phase.log, "msiexec command line: %s %s%s", phase.installerProgram.c_str(), phase.installerCommandLine.c_str(), restartNow ? " (run after the restart)" : "");
    if (restartNow) {
        RestartAndResume(phase);
        return;
    }
    uint32_t code = RunAndWait(phase.programs, phase.installerProgram.c_str(), phase.installerCommandLine.c_str());
    if (!phase.run.programNotStarted && phase.run.settings->passInstallerExitCode()) phase.run.exitCode = static_cast<int>(code);
}

}  // namespace vexa
