#pragma once
// Ctrl-C must not leave a half-written output behind. While a temporary file
// is registered here, SIGINT, SIGTERM and SIGHUP remove it and end the
// program with 128 + the signal (130 for Ctrl-C, 143 for SIGTERM). On
// Windows the console handler (Ctrl-C, Ctrl-Break, a closed console) runs on
// a thread of its own while the file is open and cannot be removed there:
// it asks the writer to stop, the writer throws Interrupted, the unwinding
// removes the file, and the program ends with 130.

#include <filesystem>
#include <stdexcept>

namespace vexapack {

// main() calls this once, before any output is written; from then on every
// PendingOutput (file_io.h) is watched.
void removeTemporaryFilesOnInterrupt();

// Registers a temporary file (before it is created); returns a slot for
// forgetTemporary, or -1 when every slot is taken (then it is not removed).
int rememberTemporary(const std::filesystem::path& file);
void forgetTemporary(int slot);

// Windows: throws Interrupted once the console handler has asked to stop.
void stopWhenInterrupted();

struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted") {}
};

constexpr int kInterruptedExit = 130;

}  // namespace vexapack
