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
void Append(LaunchState& state, FixedText<N>& text, const char* more) {
    if (text.size() + std::strlen(more) >= N) state.commandLineTooLong = true;
    text.append(more);
}

// A quoted property or target: ` NAME="value"` (or ` "value"` without a name).
template <size_t N>
void AppendQuoted(LaunchState& state, FixedText<N>& text, const char* name, const char* value) {
    Append(state, text, " ");
    Append(state, text, name);
    Append(state, text, "\"");
    Append(state, text, value);
    Append(state, text, "\"");
}

// Expanded straight into the target. A failed expansion leaves the buffer's
// content undefined: it is emptied, and the command line is not run.
template <size_t N>
void SetExpanded(LaunchState& state, FixedText<N>& target, const char* text) {
    if (!state.os->expandEnvironment(text, target.buffer(), target.capacity())) {
        target.clear();
        state.commandLineTooLong = true;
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

// The end of the first action switch that stands as a word of its own
// outside quotes (/i, /x, /a, or /f and /j with their letters): the package
// goes right behind it, since msiexec takes the word after the switch as its
// package. Null when there is none.
const char* ActionSwitchEnd(const char* args) {
    bool quoted = false;
    char previous = ' ';
    for (const char* p = args; *p; previous = *p++) {
        if (*p == '"') quoted = !quoted;
        if (quoted || previous != ' ' || *p != '/') continue;
        char letter = static_cast<char>(p[1] & ~0x20);
        const char* end = p + 2;
        if (letter == 'F' || letter == 'J')
            while (*end && *end != ' ') ++end;
        else if (letter != 'A' && letter != 'I' && letter != 'X')
            continue;
        if (*end == '\0' || *end == ' ') return end;
    }
    return nullptr;
}

// A log switch of msiexec's own in the tail (/l, /l*v, /lv! ...), outside quotes.
bool NamesInstallerLog(const char* tail) {
    bool quoted = false;
    for (const char* p = tail; *p; ++p) {
        if (*p == '"') quoted = !quoted;
        if (!quoted && p[0] == '/' && (p[1] | 0x20) == 'l') return true;
    }
    return false;
}

// What the deployment switches ask of msiexec: its UI level in a form that
// every Windows Installer version reads, no restart of its own, its log.
void AppendDeploymentArguments(LaunchState& state) {
    const DeploymentSwitches& deployment = state.deployment;
    auto& line = state.installerCommandLine;
    if (deployment.mode == DeploymentMode::Quiet) Append(state, line, " /qn");
    if (deployment.mode == DeploymentMode::Passive) Append(state, line, " /qb!-");
    if (deployment.noRestart) Append(state, line, " REBOOT=ReallySuppress");
    const char* log = deployment.logPath.c_str();
    if (!log[0] || NamesInstallerLog(state.commandTail.c_str())) return;
    // msiexec's verbose log beside the launcher's: setup.log gives
    // setup_msi.log, a name without a three-letter extension gets "_msi.log".
    const size_t length = std::strlen(log);
    const size_t stem = length > 4 && log[length - 4] == '.' ? length - 4 : length;
    Append(state, line, " /l*v \"");
    const size_t start = line.size();
    Append(state, line, log);
    line.truncate(start + stem);
    Append(state, line, "_msi");
    Append(state, line, stem < length ? log + stem : ".log");
    Append(state, line, "\"");
}

// msiexec by its full path: a bare name would let the shell's search run a
// program planted beside the launcher or in the current folder.
bool UseSystemInstaller(LaunchState& state) {
    char systemFolder[260];
    size_t length = state.os->systemFolder(systemFolder, sizeof systemFolder);
    if (length == 0 || length >= sizeof systemFolder) return false;
    state.installerProgram.set(systemFolder);
    state.installerProgram.append(kInstallerProgramInSystemFolder);
    return true;
}

void AppendProductTransform(LaunchState& state, const HandoffPaths& paths, bool languageTransform) {
    if (paths.transformMsi[0] == '\0') return;
    // The product transform first: the language transform applies on top of it.
    Append(state, state.installerCommandLine, " TRANSFORMS=\"");
    Append(state, state.installerCommandLine, paths.package);
    if (languageTransform) {
        Append(state, state.installerCommandLine, ";");
        Append(state, state.installerCommandLine, paths.transform);
    }
    Append(state, state.installerCommandLine, "\"");
}

}  // namespace

void ComposeInstallerCommandLine(LaunchState& state) {
    ComposeCommandLine(state, {state.packagePath.c_str(), state.transformPath.c_str(), state.settings->transformMsi()});
}

void ComposeCommandLine(LaunchState& state, const HandoffPaths& paths) {
    const char* tail = state.commandTail.c_str();
    const bool productIsTransform = paths.transformMsi[0] != '\0';
    state.installerArgs.clear();
    state.installerCommandLine.clear();

    if (tail[0] == '\0')
        state.settings->text(SettingText::DefaultArguments, state.installerArgs.buffer(), state.installerArgs.capacity());
    // The language transform goes with the default arguments. When the
    // product stream is a transform too, both go into one TRANSFORMS value
    // behind the target (msiexec keeps only one), unless the default is
    // verbatim and so never gets a target.
    const bool languageTransform = tail[0] == '\0' && paths.transform[0] != '\0';
    if (languageTransform && (!productIsTransform || VerbatimText(state.installerArgs.c_str())))
        AppendQuoted(state, state.installerArgs, "TRANSFORMS=", paths.transform);

    if (const char* verbatim = VerbatimText(tail)) {
        SetExpanded(state, state.installerCommandLine, verbatim);
        if (!state.installerCommandLine.empty()) AppendDeploymentArguments(state);
        return;
    }
    if (tail[0] != '\0')
        SetExpanded(state, state.installerArgs, tail);   // replaces the default and the transform
    else if (state.installerArgs.empty())
        state.installerArgs.set("/I");

    if (const char* verbatim = VerbatimText(state.installerArgs.c_str())) {
        SetExpanded(state, state.installerCommandLine, verbatim);
        if (!state.installerCommandLine.empty()) AppendDeploymentArguments(state);
        return;
    }
    const char* args = state.installerArgs.c_str();
    const char* actionEnd = ActionSwitchEnd(args);
    if (state.installerArgs.empty())
        state.installerArgs.set("/I");
    else if (!actionEnd && !HasActionSwitch(args))
        Append(state, state.installerArgs, " /I");

    // The package right behind the action switch; the rest stays where it is.
    const size_t before = actionEnd ? static_cast<size_t>(actionEnd - args) : state.installerArgs.size();
    Append(state, state.installerCommandLine, args);
    state.installerCommandLine.truncate(before);
    AppendQuoted(state, state.installerCommandLine, "", productIsTransform ? paths.transformMsi : paths.package);
    Append(state, state.installerCommandLine, args + before);
    AppendProductTransform(state, paths, languageTransform);
    AppendDeploymentArguments(state);
}

void AppendLauncherPath(LaunchState& state, const char* launcherPath) {
    AppendQuoted(state, state.installerCommandLine, "VEXA_SETUP_EXE_PATH=", launcherPath);
}

void ShowCommandLineTooLong(LaunchState& state) {
    AskUser(state, "The command line is too long: the product cannot be installed with it.", state.ProductName(),
            kBoxOk);
}

void LaunchInstaller(LaunchState& state) {
    PumpMessages(state);
    // "/*" alone: nothing to run. An expansion that failed left the line empty too.
    if (state.installerCommandLine.empty() && !state.commandLineTooLong) {
        state.runCompleted = true;
        return;
    }
    AppendLauncherPath(state, state.modulePath.c_str());

    if (!UseSystemInstaller(state)) {
        ReportStartFailure(state, kInstallerProgramInSystemFolder + 1, "The system folder is not known.");
        return;
    }
    bool restartNow = state.rebootPending && !state.delayReboot;
    if (state.rebootPending && state.delayReboot) {
        FixedText<260> location;
        if (state.os->readRegistryText(RegistryRoot::LocalMachine,
                                       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer",
                                       "InstallerLocation", location.buffer(), location.capacity()) &&
            !location.empty()) {
            state.os->setCurrentFolder(location.c_str());
            state.installerProgram.set(location.c_str());
            state.installerProgram.append("\\MSIEXEC.EXE");
        }
        Append(state, state.installerCommandLine, " VEXADELAYEDREBOOT=1");
    }
    // The system starts `"program" arguments`, within its own limit.
    if (state.installerProgram.size() + 3 + state.installerCommandLine.size() >= kCommandLineCapacity)
        state.commandLineTooLong = true;
    if (state.commandLineTooLong) {
        // A cut command line could name another file or drop a switch; run nothing.
        ShowCommandLineTooLong(state);
        state.exitCode = kExitFailed;
        return;
    }
    LogLine(state, "msiexec command line: %s %s%s", state.installerProgram.c_str(), state.installerCommandLine.c_str(), restartNow ? " (run after the restart)" : "");
    if (restartNow) {
        RestartAndResume(state);
        return;
    }
    uint32_t code = RunAndWait(state, state.installerProgram.c_str(), state.installerCommandLine.c_str());
    if (state.programNotStarted) return;
    state.installerRan = true;
    state.installerExitCode = code;
    if (state.settings->passInstallerExitCode()) state.exitCode = static_cast<int>(code);
}

}  // namespace vexa
