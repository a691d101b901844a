#pragma once
// The vexapack command line: build, inspect, extract and their help texts.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace vexapack {

enum CommandExit { kCommandOk = 0, kCommandFailed = 1, kCommandUsage = 2 };

struct CommandContext {
    std::ostream& out;
    std::ostream& err;
    std::filesystem::path defaultStub;   // used when build has no --stub
    bool progressOnTerminal = false;     // stderr is a terminal
};

int runCommand(const std::vector<std::string>& arguments, CommandContext& context);

}  // namespace vexapack
