#include "cli/arguments.h"

#ifdef _WIN32

#include <windows.h>
#include <shellapi.h>

#include "text/wide_text.h"

namespace vexapack {

std::vector<std::string> utf8Arguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace vexapack

#else

namespace vexapack {

// Linux hands the bytes over as they were typed: UTF-8 in a UTF-8 locale.
std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

}  // namespace vexapack

#endif
