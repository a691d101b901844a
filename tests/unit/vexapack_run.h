#pragma once
// One vexapack command run in-process, as the command line would run it:
// its exit code and what it wrote to standard output and error.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace vexatest {

struct Outcome {
    int exit = -1;
    std::string out, err;
};

inline Outcome vexapack(const std::vector<std::string>& arguments, const std::filesystem::path& stub = {}) {
    std::ostringstream out, err;
    vexapack::CommandContext context{out, err, stub, false};
    Outcome run;
    run.exit = vexapack::runCommand(arguments, context);
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace vexatest
