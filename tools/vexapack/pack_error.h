#pragma once
// The one error type of vexapack: a message that names the key or file at
// fault, shown as "vexapack: <message>" with a nonzero exit code.

#include <stdexcept>
#include <string>

namespace vexapack {

struct PackError : std::runtime_error {
    explicit PackError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vexapack
