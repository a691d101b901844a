#pragma once
// The runtime step of a run: make sure the runtime that the package needs is
// there, installing it when it is missing and offered.

#include <cstdint>

#include "os/file_version.h"
#include "prereq/runtime_step.h"
#include "run/phase_tools.h"

namespace vexa {

namespace net {
struct DownloadClient;
struct DownloadRequest;
}  // namespace net

// What the runtime step uses, and its own record.
struct RuntimePhase : PhaseTools {
    FileVersions& versions;
    // The process's one download client (the record behind t1/t2), null
    // where there is none; downloadRuntime replaces the client call in host
    // tests.
    net::DownloadClient* downloadClient = nullptr;
    int32_t (*downloadRuntime)(RuntimePhase& phase, const net::DownloadRequest& request) = nullptr;
    RuntimeStep step;
};

// Detection, environment clean-up, decision, administrator check, and the
// runtime installation.
Next ensureRuntime(RuntimePhase& phase);

}  // namespace vexa
