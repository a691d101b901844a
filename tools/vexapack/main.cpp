// vexapack: builds, inspects and extracts Vexa setup launchers.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "arguments.h"
#include "commands.h"

namespace {

// An empty path means the folder could not be found, and defaultStub then falls back.
std::filesystem::path ownFolder() {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path cut short is reported as length MAX_PATH, so that counts as failure too.
    if (length == 0 || length >= MAX_PATH) return {};
    return std::filesystem::path(path).parent_path();
#else
    // The error_code form does not throw where the link cannot be read.
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
#endif
}

// The stub installed beside vexapack, else the build tree's out/setup.exe.
std::filesystem::path defaultStub() {
    std::filesystem::path folder = ownFolder();
    std::error_code error;
    if (!folder.empty() && std::filesystem::is_regular_file(folder / "setup.exe", error)) return folder / "setup.exe";
    // Relative, so it is looked up from the current directory, not from the program's own.
    return std::filesystem::path("out") / "setup.exe";
}

// Asks about stderr alone, so sending stdout to a file does not change the answer.
bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments = vexapack::utf8Arguments(argc, argv);
    vexapack::CommandContext context{std::cout, std::cerr, defaultStub(), stderrIsTerminal()};
    return vexapack::runCommand(arguments, context);
}
