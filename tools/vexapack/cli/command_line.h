#pragma once
// The parsed arguments of one vexapack command, shared by the commands'
// files. Options take "--name value" and "--name=value"; a mistake is a
// UsageError (exit code 2).

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace vexapack {

struct UsageError : std::runtime_error {
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;   // by long name without "--"
    std::set<std::string> flags;

    bool has(const std::string& flag) const { return flags.count(flag) > 0; }
    std::optional<std::string> value(const std::string& name) const;
};

// The password of --password or of the first line of --password-file.
std::optional<std::string> passwordOf(const Arguments& arguments);

int inspect(const Arguments& arguments, CommandContext& context);
int extract(const Arguments& arguments, CommandContext& context);

}  // namespace vexapack
