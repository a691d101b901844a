#pragma once
// The vexapack command line: build, check, inspect, extract, their help
// texts and exit codes (0 done, 1 a fault of the input or the output, 2 a
// mistake in the command line, 130 interrupted).

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace vexapack {

enum CommandExit { kCommandOk = 0, kCommandFailed = 1, kCommandUsage = 2 };

struct CommandContext {
    std::ostream& out;
    std::ostream& err;
    std::filesystem::path defaultStub;     // used when there is no --stub; empty: the built-in stub
    bool progressOnTerminal = false;       // stderr is a terminal
    std::span<const uint8_t> builtInStub;  // the stub built into the program; empty when there is none
};

int runCommand(const std::vector<std::string>& arguments, CommandContext& context);

// "1.0.0": the version of the project that built vexapack.
const char* vexapackVersion();

}  // namespace vexapack
