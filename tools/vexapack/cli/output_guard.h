#pragma once
// What -o (and every file that extract writes) may name: a new file or an
// existing regular file that is none of the inputs. The output is written
// under a temporary name and renamed over the target, so a device, a FIFO or
// a source file named by mistake would be replaced, not written to.

#include <filesystem>
#include <string>
#include <vector>

namespace vexapack {

// A file that an output must never be: what it is in messages ("the INI
// file", "the stub", "setup.ini:5: PackageFile") and its path.
struct GuardedInput {
    std::string what;
    std::filesystem::path path;
};

// Throws PackError when output names a device, a FIFO, a folder or anything
// else that is not a regular file, or the same file (by identity, not by
// name: hard links and other spellings too) as one of the inputs.
void refuseUnsafeOutput(const std::filesystem::path& output, const std::vector<GuardedInput>& inputs);

// Both name one existing file.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vexapack
