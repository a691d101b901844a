#pragma once
// The launcher's whole run: start-up, configuration, the language step, then
// the phases in their fixed order. Launch puts the run's parts together over
// the platform: the shared Run record, the settings' two sources, the
// payload's streams, the run log, the progress window, and each phase with
// the roles it calls. Only this record and the composition root see the
// whole Os; every phase gets its own part.

#include "handoff/handoff_phase.h"
#include "launcher/startup.h"
#include "os/os.h"
#include "password/password.h"
#include "prereq/prerequisite_phase.h"
#include "prereq/runtime_phase.h"
#include "run/messages.h"
#include "run/payload_streams.h"
#include "run/program_run.h"
#include "run/progress_window.h"
#include "run/run.h"
#include "run/run_log.h"
#include "run/stream_extraction.h"
#include "settings/config_block_settings.h"
#include "settings/side_file_settings.h"
#include "ui/language_dialog.h"

namespace vexa {

// Built in place in zero-filled static storage by the composition root (1 MiB
// work buffer, two command lines of 32 KiB): nothing of it is in the file.
struct Launch {
    explicit Launch(Os& os);
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    Os& os;
    Run run;
    RunLog log;
    ProgressWindow progress;
    Messages messages;
    // Before the program runner and the handoff, which keep pointers to its
    // paths (filled in later).
    StartUp startUp;
    ProgramRunner programs;
    Extractor extractor;
    LanguagePhase language;
    PasswordPrompt password;
    RuntimePhase runtime;
    PrerequisitePhase prerequisites;
    HandoffPhase handoff;
    // Both sources live here; the start-up points run.settings at the one
    // that configures this run.
    ConfigBlockSettings payloadSettings;
    SideFileSettings sideFileSettings;
    PayloadStreams streams;

    void usePayloadSettings() { run.settings = &payloadSettings; }
    void useSideFileSettings() { run.settings = &sideFileSettings; }
};

// Returns the exit code for the process.
int runLauncher(Launch& launch);
// Frees what a run made (progress window and animation file, CRC table, self
// file, font); runLauncher calls it on every end, and a second call does nothing.
void finalCleanup(Launch& launch);

}  // namespace vexa
