#pragma once
// The command-line arguments as UTF-8 text. On Windows the narrow argv is in
// the ANSI code page and loses every character outside it, so the wide
// command line is split and converted instead (arguments_win.cpp).

#include <string>
#include <vector>

namespace vexapack {

// argv[1..argc-1]; on Windows taken from GetCommandLineW, argc and argv unused.
std::vector<std::string> utf8Arguments(int argc, char** argv);

}  // namespace vexapack
