// Composing msiexec's command line from the launcher's tail, the configured
// default arguments and the placed files, and starting msiexec.
//
// Quoting: paths are placed inside double quotes as they stand. A path never
// holds a double quote on Windows, so no escaping is needed; the tail and the
// configured default are the user's and the author's own msiexec arguments
// and are passed on unchanged.

#include <cstring>

#include "handoff/command_line.h"

#include "base/fixed_text.h"
#include "os/platform_constants.h"
#include "handoff/resume.h"
#include "run/messages.h"
#include "run/program_run.h"
#include "run/progress_window.h"
#include "run/run_log.h"

namespace vexa {

namespace {

constexpr size_t kExpansionLimit = 1024;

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

template <size_t N>
void SetExpanded(LaunchState& state, FixedText<N>& target, const char* text) {
    char expanded[kExpansionLimit];
    if (!state.os->expandEnvironment(text, expanded, sizeof expanded)) state.commandLineTooLong = true;
    target.clear();
    Append(state, target, expanded);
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

}  // namespace

void ComposeInstallerCommandLine(LaunchState& state) {
    const char* packagePath = state.packagePath.c_str();
    const char* transformMsi = state.settings->transformMsi();
    const char* tail = state.commandTail.c_str();
    state.installerArgs.clear();
    state.installerCommandLine.clear();

    if (tail[0] == '\0')
        state.settings->text(SettingText::DefaultArguments, state.installerArgs.buffer(), state.installerArgs.capacity());
    if (!state.transformPath.empty())
        AppendQuoted(state, state.installerArgs, "TRANSFORMS=", state.transformPath.c_str());

    if (const char* verbatim = VerbatimText(tail)) {
        SetExpanded(state, state.installerCommandLine, verbatim);
        return;
    }
    if (tail[0] != '\0')
        SetExpanded(state, state.installerArgs, tail);   // replaces the default and the transform
    else if (state.installerArgs.empty())
        state.installerArgs.set("/I");

    if (const char* verbatim = VerbatimText(state.installerArgs.c_str())) {
        SetExpanded(state, state.installerCommandLine, verbatim);
        return;
    }
    if (state.installerArgs.empty())
        state.installerArgs.set("/I");
    else if (!HasActionSwitch(state.installerArgs.c_str()))
        Append(state, state.installerArgs, " /I");

    const char* target = transformMsi[0] == '\0' ? packagePath : transformMsi;
    Append(state, state.installerCommandLine, state.installerArgs.c_str());
    AppendQuoted(state, state.installerCommandLine, "", target);
    if (transformMsi[0] != '\0')
        AppendQuoted(state, state.installerCommandLine, "TRANSFORMS=", packagePath);
}

void LaunchInstaller(LaunchState& state) {
    PumpMessages(state);
    if (state.installerCommandLine.empty()) return;
    AppendQuoted(state, state.installerCommandLine, "VEXA_SETUP_EXE_PATH=", state.modulePath.c_str());

    // msiexec by its full path: a bare name would let the shell's search run a
    // program planted beside the launcher or in the current folder.
    char systemFolder[260];
    state.os->systemFolder(systemFolder, sizeof systemFolder);
    state.installerProgram.set(systemFolder);
    state.installerProgram.append(kInstallerProgramInSystemFolder);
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
    if (state.commandLineTooLong) {
        // A cut command line could name another file or drop a switch; run nothing.
        ShowInstallMessage(state, nullptr);
        state.exitCode = kExitFailed;
        return;
    }
    LogLine(state, "msiexec command line: %s %s%s", state.installerProgram.c_str(), state.installerCommandLine.c_str(), restartNow ? " (run after the restart)" : "");
    if (restartNow)
        RestartAndResume(state);
    else
        RunAndWait(state, state.installerProgram.c_str(), state.installerCommandLine.c_str());
}

}  // namespace vexa
