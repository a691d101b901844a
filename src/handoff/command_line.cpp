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
#include "run/file_system.h"
#include "run/messages.h"
#include "run/program_run.h"
#include "run/progress_window.h"
#include "run/run_log.h"
#include "settings/command_words.h"

namespace vexa {

namespace {

template <size_t N>
void Append(HandoffPhase& phase, FixedText<N>& text, const char* more) {
    if (text.size() + std::strlen(more) >= N) phase.commandLineTooLong = true;
    text.append(more);
}

// A quoted property or target: ` NAME="value"` (or ` "value"` without a name).
template <size_t N>
void appendQuoted(HandoffPhase& phase, FixedText<N>& text, const char* name, const char* value) {
    Append(phase, text, " ");
    Append(phase, text, name);
    Append(phase, text, "\"");
    Append(phase, text, value);
    Append(phase, text, "\"");
}

// Expanded straight into the target. A failed expansion leaves the buffer's
// content undefined: it is emptied, and the command line is not run.
template <size_t N>
void setExpanded(HandoffPhase& phase, FixedText<N>& target, const char* text) {
    if (!phase.processes.expandEnvironment(text, target.buffer(), target.capacity())) {
        target.clear();
        phase.commandLineTooLong = true;
    }
}

// "/*" then blanks: the rest is msiexec's command line, taken verbatim.
const char* verbatimText(const char* text) {
    if (text[0] != '/' || text[1] != '*') return nullptr;
    const char* rest = text + 2;
    while (*rest == ' ') ++rest;
    return rest;
}

bool isActionLetter(char letter) { return letter == 'A' || letter == 'I' || letter == 'J' || letter == 'X'; }

// An action switch (/a, /i, /j, /x, in any case) at the start of a word of
// its own outside quotes: the same words actionSwitchEnd looks at, so a
// value such as URL=http://intranet/x or "DIR=C:/Apps/My" is none.
bool hasActionSwitch(const char* args) {
    for (const char* word = wordAt(args); word; word = wordAt(wordEnd(word)))
        if (word[0] == '/' && isActionLetter(static_cast<char>(word[1] & ~0x20))) return true;
    return false;
}

// The end of the first action switch that stands as a word of its own
// outside quotes (/i, /x, /a, or /f and /j with their letters): the package
// goes right behind it, since msiexec takes the word after the switch as its
// package. Null when there is none.
const char* actionSwitchEnd(const char* args) {
    for (const char* word = wordAt(args); word; word = wordAt(wordEnd(word))) {
        if (word[0] != '/') continue;
        const char letter = static_cast<char>(word[1] & ~0x20);
        const char* end = wordEnd(word);
        if (letter == 'F' || letter == 'J' || (isActionLetter(letter) && end == word + 2)) return end;
    }
    return nullptr;
}

// A log switch of msiexec's own in the tail (/l, /l*v, /lv! ...), outside quotes.
bool namesInstallerLog(const char* tail) {
    bool quoted = false;
    for (const char* p = tail; *p; ++p) {
        if (*p == '"') quoted = !quoted;
        if (!quoted && p[0] == '/' && (p[1] | 0x20) == 'l') return true;
    }
    return false;
}

// What the deployment switches ask of msiexec: its UI level in a form that
// every Windows Installer version reads, no restart of its own, its log.
void appendDeploymentArguments(HandoffPhase& phase) {
    const DeploymentSwitches& deployment = phase.run.deployment;
    auto& line = phase.installerCommandLine;
    // A level of msiexec's own in the tail stays the caller's say.
    if (!deployment.modeFromInstallerLevel) {
        if (deployment.mode == DeploymentMode::Quiet) Append(phase, line, " /qn");
        if (deployment.mode == DeploymentMode::Passive) Append(phase, line, " /qb!-");
    }
    if (deployment.noRestart) Append(phase, line, " REBOOT=ReallySuppress");
    const char* log = deployment.logPath.c_str();
    if (!log[0] || namesInstallerLog(phase.launcher.commandTail)) return;
    // msiexec's verbose log beside the launcher's: setup.log gives
    // setup_msi.log, a name without a three-letter extension gets "_msi.log".
    const size_t length = std::strlen(log);
    const size_t stem = length > 4 && log[length - 4] == '.' ? length - 4 : length;
    Append(phase, line, " /l*v \"");
    const size_t start = line.size();
    Append(phase, line, log);
    line.truncate(start + stem);
    Append(phase, line, "_msi");
    Append(phase, line, stem < length ? log + stem : ".log");
    Append(phase, line, "\"");
}

void appendProductTransform(HandoffPhase& phase, const HandoffPaths& paths, bool languageTransform) {
    if (paths.transformMsi[0] == '\0') return;
    // The product transform first: the language transform applies on top of it.
    Append(phase, phase.installerCommandLine, " TRANSFORMS=\"");
    Append(phase, phase.installerCommandLine, paths.package);
    if (languageTransform) {
        Append(phase, phase.installerCommandLine, ";");
        Append(phase, phase.installerCommandLine, paths.transform);
    }
    Append(phase, phase.installerCommandLine, "\"");
}

// Where the value of a TRANSFORMS property begins, when args name one as a
// word of its own outside quotes (msiexec reads property names without
// case); null when they do not.
const char* transformsValue(const char* args) {
    static constexpr char kName[] = "TRANSFORMS=";
    bool quoted = false;
    char previous = ' ';
    for (const char* p = args; *p; previous = *p++) {
        if (*p == '"') quoted = !quoted;
        if (quoted || previous != ' ') continue;
        size_t i = 0;
        while (kName[i] && (p[i] & ~0x20) == (kName[i] & ~0x20)) ++i;
        if (!kName[i]) return p + i;
    }
    return nullptr;
}

bool useSystemInstaller(HandoffPhase& phase) {
    return systemProgramPath(phase.system, kInstallerProgramInSystemFolder, phase.installerProgram.buffer(),
                             phase.installerProgram.capacity());
}

}  // namespace

void composeInstallerCommandLine(HandoffPhase& phase) {
    composeCommandLine(phase, {phase.packagePath.c_str(), phase.transformPath.c_str(), phase.run.settings->transformMsi()});
    // Which transforms msiexec applies, read back from what it gets: the
    // last value, as msiexec takes a property given twice.
    const char* value = transformsValue(phase.installerCommandLine.c_str());
    for (const char* later = value; later; later = transformsValue(later)) value = later;
    FixedText<1100> shown;
    if (value) {
        const char end = *value == '"' ? '"' : ' ';
        if (end == '"') ++value;
        shown.set(value);
        if (const char* stop = std::strchr(shown.c_str(), end)) shown.truncate(static_cast<size_t>(stop - shown.c_str()));
    }
    logLine(phase.log, "TRANSFORMS for msiexec: %s", value ? shown.c_str() : "none");
}

void composeCommandLine(HandoffPhase& phase, const HandoffPaths& paths) {
    const char* tail = phase.launcher.commandTail;
    const bool productIsTransform = paths.transformMsi[0] != '\0';
    phase.installerArgs.clear();
    phase.installerCommandLine.clear();

    if (const char* verbatim = verbatimText(tail)) {
        setExpanded(phase, phase.installerCommandLine, verbatim);
        if (!phase.installerCommandLine.empty()) appendDeploymentArguments(phase);
        return;
    }
    // A tail replaces the default; the language stays unless the tail names
    // its own TRANSFORMS, which is then the caller's whole say.
    if (tail[0] != '\0')
        setExpanded(phase, phase.installerArgs, tail);
    else
        phase.run.settings->text(SettingText::DefaultArguments, phase.installerArgs.buffer(), phase.installerArgs.capacity());
    const char* args = phase.installerArgs.c_str();
    const bool callersSay = tail[0] != '\0' && (transformsValue(args) || verbatimText(args));
    const bool languageTransform = paths.transform[0] != '\0' && !callersSay;
    // The action is the caller's or the author's: looked for before the
    // launcher adds a path of its own, whose text is no switch.
    const char* actionEnd = actionSwitchEnd(args);
    const bool hasAction = actionEnd || hasActionSwitch(args);
    // When the product stream is a transform too, both go into one
    // TRANSFORMS value behind the target (msiexec keeps only one), unless the
    // default is verbatim and so never gets a target.
    if (languageTransform && (!productIsTransform || verbatimText(phase.installerArgs.c_str())))
        appendQuoted(phase, phase.installerArgs, "TRANSFORMS=", paths.transform);

    if (const char* verbatim = verbatimText(phase.installerArgs.c_str())) {
        setExpanded(phase, phase.installerCommandLine, verbatim);
        if (!phase.installerCommandLine.empty()) appendDeploymentArguments(phase);
        return;
    }
    if (phase.installerArgs.empty())
        phase.installerArgs.set("/I");
    else if (!hasAction)
        Append(phase, phase.installerArgs, " /I");

    // The package right behind the action switch; the rest stays where it is.
    const size_t before = actionEnd ? static_cast<size_t>(actionEnd - args) : phase.installerArgs.size();
    Append(phase, phase.installerCommandLine, args);
    phase.installerCommandLine.truncate(before);
    appendQuoted(phase, phase.installerCommandLine, "", productIsTransform ? paths.transformMsi : paths.package);
    Append(phase, phase.installerCommandLine, args + before);
    appendProductTransform(phase, paths, languageTransform);
    appendDeploymentArguments(phase);
}

void appendLauncherPath(HandoffPhase& phase, const char* launcherPath) {
    appendQuoted(phase, phase.installerCommandLine, "VEXA_SETUP_EXE_PATH=", launcherPath);
}

void showCommandLineTooLong(HandoffPhase& phase) {
    askUser(phase.messages, "The command line is too long: the product cannot be installed with it.",
            phase.run.ProductName(), kBoxOk);
}

void launchInstaller(HandoffPhase& phase) {
    pumpMessages(phase.progress);
    // "/*" alone: nothing to run. An expansion that failed left the line empty too.
    if (phase.installerCommandLine.empty() && !phase.commandLineTooLong) {
        phase.run.runCompleted = true;
        return;
    }
    appendLauncherPath(phase, phase.launcher.launcherPath);

    if (!useSystemInstaller(phase)) {
        reportStartFailure(phase.programs, kInstallerProgramInSystemFolder + 1, kSystemFolderUnknown);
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
        showCommandLineTooLong(phase);
        phase.run.exitCode = kExitFailed;
        return;
    }
    logLine(phase.log, "msiexec command line: %s %s%s", phase.installerProgram.c_str(), phase.installerCommandLine.c_str(), restartNow ? " (run after the restart)" : "");
    if (restartNow) {
        restartAndResume(phase);
        return;
    }
    uint32_t code = runAndWait(phase.programs, phase.installerProgram.c_str(), phase.installerCommandLine.c_str());
    if (phase.run.programNotStarted) return;
    phase.run.installerRan = true;
    phase.run.installerExitCode = code;
    if (phase.run.settings->passInstallerExitCode()) phase.run.exitCode = static_cast<int>(code);
}

}  // namespace vexa
