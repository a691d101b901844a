#pragma once
// What the phases that change the system (the runtime step, the hand-off)
// both use: the run, the roles they both call, and the run's services. Each
// phase's record adds the roles only it calls and its own state.

#include "os/files.h"
#include "os/processes.h"
#include "os/registry.h"
#include "os/system.h"
#include "os/user_interface.h"
#include "run/messages.h"
#include "run/payload_streams.h"
#include "run/program_run.h"
#include "run/progress_window.h"
#include "run/run_log.h"
#include "run/stream_extraction.h"

namespace vexa {

struct PhaseTools {
    Run& run;
    Files& files;
    Registry& registry;
    Processes& processes;
    System& system;
    UserInterface& ui;
    PayloadStreams& streams;
    ProgressWindow& progress;
    RunLog& log;
    Messages& messages;
    ProgramRunner& programs;
    Extractor& extractor;
};

}  // namespace vexa
