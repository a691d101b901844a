#pragma once
// The prerequisites of a run: after the runtime step and before the package
// is placed, each entry in order is skipped when it is not for this
// machine, checked, run when missing and checked again. A failure ends the
// run; a restart request lets the run go on to the product and restart at
// its end, unless what asked for it is only there after the restart.

#include <cstdint>

#include "base/fixed_text.h"
#include "format/exit_code_table.h"
#include "format/prerequisite.h"
#include "format/sha256.h"
#include "os/installer_database.h"
#include "prereq/runtime_phase.h"

namespace vexa {

// One entry as the settings give it. The texts point into the settings,
// which keep them for the whole run; the check is a copy, which its parser
// cuts in place.
struct PrerequisiteEntry {
    int number = 0;
    const char* name = "";
    FixedText<512> checkText;
    PrerequisiteCheck check;
    const char* version = "";          // as configured, for the log
    bool hasLeast = false;             // the check must find at least least
    CheckVersion least;                // netfx: the least Release, as one number
    Architecture architecture = Architecture::X86;
    const char* file = "";             // packed: its own name; side file: its path
    int32_t streamSize = 0;            // packed: its stream behind the transforms
    const char* arguments = "";        // the ones of this run: attended or quiet
    ExitCodeTable exitCodes;
    InstallerKind kind = InstallerKind::Unknown;
    bool downloaded = false;
    int32_t downloadSize = 0;
    bool hashReadable = false;
    uint8_t hash[kSha256Size] = {};
};

// What a check found: present or not, and what it read, for the log.
struct CheckFinding {
    bool present = false;
    FixedText<96> found;
};

struct PrerequisitePhase {
    RuntimePhase& tools;               // the runtime step's tools, its sources and its private folders
    InstallerDatabase& installer;
    RuntimeStep pass;                  // the running entry's installer file
    PrerequisiteEntry entry;
    bool administratorChecked = false;
    // An entry asked for a restart and is there: the product goes on.
    bool restartRequested = false;
    int64_t nextStream = 0;
    FixedText<kCommandLineCapacity> parameters;   // msiexec's or wusa's
};

Next ensurePrerequisites(PrerequisitePhase& phase);

// The check of an entry on this machine (view64: the registry's 64-bit view).
CheckFinding checkPrerequisite(PrerequisitePhase& phase, const PrerequisiteEntry& entry, bool view64);

}  // namespace vexa
