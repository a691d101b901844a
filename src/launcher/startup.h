#pragma once
// Start-up helpers of the launch sequence that work on text only.

#include <cstddef>

#include "os/system.h"

namespace vexa {

// The part of a process command line behind the program name and the blanks
// after it, when it begins with "/" or contains "="; empty otherwise.
// Returns false when the tail did not fit into capacity (it is then empty).
bool FindCommandTail(const char* commandLine, char* tail, size_t capacity);

// Splits the launcher's path at its last backslash: sourceDir is the text
// before it (for "VexaSourceDir"), folder the text up to and including it.
// Without a backslash both are empty. The path is walked by characters.
void SplitLauncherPath(System& system, const char* modulePath, char* sourceDir, size_t sourceCapacity, char* folder,
                       size_t folderCapacity);

}  // namespace vexa
