#pragma once
// Temporary names and folders, as every phase that writes files needs them.

#include <cstddef>

#include "os/files.h"
#include "os/system.h"

namespace vexa {

// A new empty "KVB" file in the temporary folder; false when none could be made.
bool makeTempFileName(Files& files, char* buffer, size_t capacity);
// Creates every folder named by a prefix of path that ends before a backslash.
// False, with nothing created below it, when one of them is a link or other
// reparse point: what is written there would land wherever the link points.
bool createFoldersOnPath(Files& files, System& system, const char* path);

// A program of the system folder by its full path (name begins with a
// backslash): a bare name would let the search run a program planted beside
// the launcher or in the current folder. False, with buffer left as it was,
// when the folder is not known.
bool systemProgramPath(System& system, const char* name, char* buffer, size_t capacity);
// Why such a program was not started.
inline constexpr char kSystemFolderUnknown[] = "The system folder is not known.";

// Paths are walked character by character, so that the trail byte of a
// double-byte character (0x5C in Japanese and Chinese code pages) is never
// taken for a backslash.
// The last backslash of path; null when there is none.
const char* findLastBackslash(System& system, const char* path);
// True when the last character of path is a backslash.
bool endsWithBackslash(System& system, const char* path);
// Appends name to the folder path in buffer, with a backslash between the
// two unless the folder ends in one; cut at capacity.
void appendToFolder(System& system, char* path, size_t capacity, const char* name);
// name as one part of a path can hold it: the characters a file name
// cannot hold (\ / : * ? " < > | and control characters) become "_";
// trail bytes of a double-byte character are kept as they are. Cut to
// capacity, never in the middle of a double-byte character.
void fileNameOf(System& system, const char* name, char* buffer, size_t capacity);

}  // namespace vexa
