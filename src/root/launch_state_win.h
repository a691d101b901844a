#pragma once
// The run's one state record as the exported entry points (dialog
// procedures, UpdateCRC, the download client) reach it: they are called by
// the system or by other programs and get no pointer of ours.

#include "run/launch_state.h"

namespace vexa {

extern LaunchState* g_launchState;

}  // namespace vexa
