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
void appendReason(FixedText<N>& text, const char* reason, const char* program) {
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

void reportStartFailure(ProgramRunner& runner, const char* program, const char* reason) {
    char systemReason[256];
    if (!reason) {
        if (runner.processes.lastStartFailure(systemReason, sizeof systemReason) == 0) systemReason[0] = '\0';
        reason = systemReason;
    }
    FixedText<1024> text;
    text.set("This program could not be started:\n\n");
    text.append(program);
    text.append("\n\n");
    appendReason(text, reason, program);
    closeProgressUi(runner.progress);
    askUser(runner.messages, text.c_str(), runner.messages.run.ProductName(), kBoxOk);
    runner.messages.run.programNotStarted = true;
    runner.messages.run.exitCode = kExitFailed;
}

uint32_t runAndWait(ProgramRunner& runner, const char* program, const char* parameters) {
    Run& run = runner.messages.run;
    // After a failed start the run is over: a later step must not install
    // anything on top of what did not run.
    if (run.programNotStarted) return 0;
    // The files that a side file names are relative to the launcher's
    // folder, so the child runs there.
    FixedText<256> folder;
    if (run.settings->packageSource() == PackageSource::BesideLauncher && runner.launcherFolder[0] != '\0') {
        folder.set(runner.launcherFolder);
        folder.truncate(folder.size() - 1);
    }
    Processes& processes = runner.processes;
    OwnedProcess process(processes,
                         processes.startProgram(program, parameters, folder.empty() ? nullptr : folder.c_str()));
    if (!process) {
        logProgramEnd(runner.messages.log, program, false, 0);
        reportStartFailure(runner, program, nullptr);
        return 0;
    }
    pumpMessages(runner.progress);
    while (!processes.waitForProcess(process.get(), 500)) pumpMessages(runner.progress);
    uint32_t code = processes.processExitCode(process.get());
    logProgramEnd(runner.messages.log, program, true, code);
    process.reset();
    pumpMessages(runner.progress);
    return code;
}

}  // namespace vexa
