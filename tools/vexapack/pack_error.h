#pragma once
// vexapack's error for a fault of the input or the output: a message that
// names the key or file at fault, shown as "vexapack: <message>" with exit
// code 1. Beside it, cli/ throws UsageError for a mistake in the command line
// (exit code 2, command_line.h) and Interrupted when Ctrl-C stops a writer
// (exit code 130, interrupt_cleanup.h).

#include <stdexcept>
#include <string>

namespace vexapack {

struct PackError : std::runtime_error {
    explicit PackError(const std::string& message) : std::runtime_error(message) {}
};

// A fault of the INI file; its message begins with the place
// ("setup.ini:12: CmdLine: ...") and is shown as it stands, as compilers do.
struct IniError : PackError {
    explicit IniError(const std::string& message) : PackError(message) {}
};

}  // namespace vexapack
