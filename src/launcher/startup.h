#pragma once
// The start-up's own records, and its helpers that work on text only.

#include <cstddef>

#include "base/fixed_text.h"
#include "format/config_block.h"
#include "format/pe_security.h"
#include "os/system.h"
#include "run/run.h"

namespace vexa {

// What the start-up finds before the run is configured; the hand-off and the
// run log read the paths and the tail through the launcher.
struct StartUp {
    FixedText<256> modulePath;            // the launcher's own executable
    FixedText<256> launcherFolder;        // ends in a backslash, or empty
    PayloadSection payloadSection;        // where the launcher found its ".VEXA" section
    CertificateTable certificateTable;    // an Authenticode signature appended after the build
    // As long as Windows lets a command line be: a tail never has to be cut.
    // The record is static and zero-filled, so the size costs no file bytes.
    FixedText<kCommandLineCapacity> commandTail;
    bool commandTailTooLong = false;      // the system gave more than the buffer holds
};

// The part of a process command line behind the program name and the blanks
// after it; takeDeploymentSwitches then keeps of it only what begins with
// "/" or contains "=". Returns false when the tail did not fit into
// capacity (it is then empty).
bool findCommandTail(const char* commandLine, char* tail, size_t capacity);

// Splits the launcher's path at its last backslash: sourceDir is the text
// before it (for "VexaSourceDir"), folder the text up to and including it.
// Without a backslash both are empty. The path is walked by characters.
void splitLauncherPath(System& system, const char* modulePath, char* sourceDir, size_t sourceCapacity, char* folder,
                       size_t folderCapacity);

}  // namespace vexa
