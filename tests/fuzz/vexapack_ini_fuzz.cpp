// vexapack's INI reader and build plan over any file: every fault is a
// refusal with a message (an exception that vexapack reports), never a
// crash, whatever the bytes hold (NULs, broken UTF-8 or UTF-16, control
// characters, keys of any length).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "pack/build_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Past the reader's longest line, so faults that grow with a line's
    // length are in reach (corpus/vexapack_ini_fuzz.options raises -max_len).
    if (size > 262144) return 0;
    // One file per process, in a folder of its own: the keys that name files
    // find nothing there but the INI itself.
    static const std::filesystem::path folder = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() /
                                     ("vexapack-ini-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    const std::filesystem::path ini = folder / "setup.ini";
    {
        std::ofstream out(ini, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        vexapack::BuildPlan plan = vexapack::readBuildPlan(ini);
        (void)plan;
    } catch (const std::exception& refusal) {
        if (refusal.what()[0] == '\0') __builtin_trap();   // a refusal always says why
    }
    return 0;
}
