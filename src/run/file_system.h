#pragma once
// Temporary names and folders, as every phase that writes files needs them.

#include <cstddef>

#include "run/launch_state.h"

namespace vexa {

// A new empty "KVB" file in the temporary folder; false when none could be made.
bool MakeTempFileName(LaunchState& state, char* buffer, size_t capacity);
// Creates every folder named by a prefix of path that ends before a backslash.
void CreateFoldersOnPath(Os& os, const char* path);

}  // namespace vexa
