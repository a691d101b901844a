#pragma once
// The launcher's own switches for unattended runs (a deployment system, a
// login script, a CI runner), found anywhere in the command tail and taken
// out of it before the rest goes to msiexec. kDeploymentSwitches is their
// one list: the parser, the /? box and the log's switch line all walk it.
//
// A switch counts in any letter case, outside double quotes and only as a
// word of its own (command_words.h), so a property value such as DIR=/quiet
// or PROP="a /log b" is left alone; a word quoted as a whole, as Windows'
// argument builders write one with a blank ("/log=C:\my logs\x.log"), is
// the switch too. /log and /password take their value behind ":" or "=", or
// as the next word, read as msiexec reads a value: quoted parts run across
// blanks and "" inside them is one quote.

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
    // The mode comes from msiexec's own UI level in the tail (/qn, /qb...),
    // which msiexec gets as the caller wrote it.
    bool modeFromInstallerLevel = false;
    bool noRestart = false;
    bool help = false;
    bool hasPassword = false;
    bool given = false;         // any of them was on the command line
    const char* fault = nullptr;  // a switch refused, for the log
    FixedText<260> logPath;     // empty: the log goes where the settings say
    char password[256] = {};

    bool unattended() const { return mode != DeploymentMode::Attended; }
};

enum class SwitchAction : uint8_t { Quiet, Passive, NoRestart, Help, Log, Password };

struct DeploymentSwitchRow {
    const char* spelling;   // behind the "/", in lower case
    const char* alias;      // a second spelling, or null
    SwitchAction action;
    bool takesValue;
    const char* usage;      // as the /? box writes it
    const char* help;       // what it does, in one line of the /? box
    const char* logged;     // as the log's switch line shows it (never a value)
};

extern const DeploymentSwitchRow kDeploymentSwitches[];
extern const size_t kDeploymentSwitchCount;

// Whether the row's switch was given (for /quiet and /passive: the mode it sets).
bool switchIsSet(const DeploymentSwitches& switches, SwitchAction action);

// Takes the launcher's switches out of tail in place and records them in
// switches; what remains keeps its order, without the blanks the switches
// leave at its ends. A rest that neither begins with "/" nor holds "=" is
// then dropped (a bare word such as "readme"). A UI level of msiexec's own
// in the rest without a dialog (/qn) makes the run quiet, a basic one
// (/qb) passive, as the switches would. Sets switches.given when anything
// was taken.
void takeDeploymentSwitches(char* tail, DeploymentSwitches& switches);

}  // namespace vexa
