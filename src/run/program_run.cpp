#include "run/program_run.h"

#include "base/fixed_text.h"
#include "run/progress_window.h"
#include "run/run_log.h"

namespace vexa {

uint32_t RunAndWait(LaunchState& state, const char* program, const char* parameters) {
    // The files that a side file names are relative to the launcher's
    // folder, so the child runs there.
    FixedText<256> folder;
    if (state.settings->packageSource() == PackageSource::BesideLauncher && !state.launcherFolder.empty()) {
        folder.set(state.launcherFolder.c_str());
        folder.truncate(folder.size() - 1);
    }
    ProcessHandle process = state.os->startProgram(program, parameters, folder.empty() ? nullptr : folder.c_str());
    if (!process) LogProgramEnd(state, program, false, 0);
    if (!process) return 0;
    PumpMessages(state);
    while (!state.os->waitForProcess(process, 500)) PumpMessages(state);
    uint32_t code = state.os->processExitCode(process);
    LogProgramEnd(state, program, true, code);
    state.os->closeProcess(process);
    PumpMessages(state);
    return code;
}

}  // namespace vexa
