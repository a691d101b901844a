#pragma once
// The launcher's own switches for unattended runs (a deployment system, a
// login script, a CI runner), found anywhere in the command tail and taken
// out of it before the rest goes to msiexec:
//
//   /quiet  /passive  /norestart  /log PATH  /password=TEXT  /?  /help
//
// A switch counts in any letter case, outside double quotes and only as a
// word of its own (at the tail's start or after a blank), so a property
// value such as DIR=/quiet or PROP="a /log b" is left alone. /log and
// /password take their value behind ":", "=" or blanks, in double quotes
// when it holds a blank.

#include <cstddef>
#include <cstdint>

#include "base/fixed_text.h"

namespace vexa {

enum class DeploymentMode : uint8_t {
    Attended,   // a person may be asked: every box and dialog as before
    Quiet,      // no window of the launcher's at all
    Passive,    // the progress window only
};

struct DeploymentSwitches {
    DeploymentMode mode = DeploymentMode::Attended;
    bool noRestart = false;
    bool help = false;
    bool hasPassword = false;
    bool given = false;         // any of them was on the command line
    FixedText<260> logPath;     // empty: the log goes where the settings say
    char password[256] = {};

    bool unattended() const { return mode != DeploymentMode::Attended; }
};

// Takes the launcher's switches out of tail in place and records them in
// switches; what remains keeps its order, without the blanks the switches
// leave at its ends. A rest that neither begins with "/" nor holds "=" is
// dropped, as the start-up drops such a tail. Sets switches.given when
// anything was taken.
void TakeDeploymentSwitches(char* tail, DeploymentSwitches& switches);

}  // namespace vexa
