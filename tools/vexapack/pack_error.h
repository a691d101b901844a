#pragma once
// The one error type of vexapack: a message that names the key or file at
// fault, shown as "vexapack: <message>" with a nonzero exit code.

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
