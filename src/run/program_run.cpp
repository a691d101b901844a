#include "run/program_run.h"

#include "base/fixed_text.h"
#include "run/messages.h"
#include "run/progress_window.h"
#include "run/run_log.h"

namespace vexa {

namespace {

// The system's texts name the program as "%1" (they are fetched without
// inserts): that place gets the program's path.
template <size_t N>
void AppendReason(FixedText<N>& text, const char* reason, const char* program) {
    for (const char* p = reason; *p; ++p) {
        if (p[0] == '%' && p[1] == '1') {
            text.append(program);
            ++p;
        } else {
            text.appendChar(*p);
        }
    }
}

}  // namespace

void ReportStartFailure(LaunchState& state, const char* program, const char* reason) {
    char systemReason[256];
    if (!reason) {
        if (state.os->lastStartFailure(systemReason, sizeof systemReason) == 0) systemReason[0] = '\0';
        reason = systemReason;
    }
    FixedText<1024> text;
    text.set("This program could not be started:\n\n");
    text.append(program);
    text.append("\n\n");
    AppendReason(text, reason, program);
    CloseProgressUi(state);
    AskUser(state, text.c_str(), state.ProductName(), kBoxOk);
    state.programNotStarted = true;
    state.exitCode = kExitFailed;
}

uint32_t RunAndWait(LaunchState& state, const char* program, const char* parameters) {
    // After a failed start the run is over: a later step must not install
    // anything on top of what did not run.
    if (state.programNotStarted) return 0;
    // The files that a side file names are relative to the launcher's
    // folder, so the child runs there.
    FixedText<256> folder;
    if (state.settings->packageSource() == PackageSource::BesideLauncher && !state.launcherFolder.empty()) {
        folder.set(state.launcherFolder.c_str());
        folder.truncate(folder.size() - 1);
    }
    ProcessHandle process = state.os->startProgram(program, parameters, folder.empty() ? nullptr : folder.c_str());
    if (!process) {
        LogProgramEnd(state, program, false, 0);
        ReportStartFailure(state, program, nullptr);
        return 0;
    }
    PumpMessages(state);
    while (!state.os->waitForProcess(process, 500)) PumpMessages(state);
    uint32_t code = state.os->processExitCode(process);
    LogProgramEnd(state, program, true, code);
    state.os->closeProcess(process);
    PumpMessages(state);
    return code;
}

}  // namespace vexa
