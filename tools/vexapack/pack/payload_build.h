#pragma once
// `vexapack build`: the stub, the ConfigBlock and the streams written into one
// launcher. prepareSetup checks everything that can be checked before a byte
// is written (`vexapack check` stops there); writeSetup writes the output,
// which appears only when all of it has been written.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/build_plan.h"
#include "pe/pe_stub.h"

namespace vexapack {

// Told how far the stream copies have come; does nothing by default.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void advance(uint64_t done, uint64_t total) { (void)done, (void)total; }
    virtual void finish() {}
};

struct PreparedSetup {
    BuildPlan plan;
    StubImage stub;                // headers already fitted to the payload
    std::vector<uint8_t> block;    // expectedFileSize filled in
    std::vector<uint8_t> options;  // the options record that ends the section; empty: none
    uint64_t payloadSize = 0;
    uint64_t fileSize = 0;
};

// Throws PackError naming the key, the file or the stub at fault; opens
// every file that would be packed, to be sure it can be read.
PreparedSetup prepareSetup(BuildPlan plan, StubImage stub, const std::string& stubName);

// Returns the size of the file written.
uint64_t writeSetup(const PreparedSetup& setup, const std::filesystem::path& output, ProgressSink& progress);

struct BuildResult {
    uint64_t fileSize = 0;
    std::vector<std::string> warnings;
};

// The three steps in one, for callers that want a file from an INI file.
BuildResult buildSetup(const std::filesystem::path& iniFile, const std::filesystem::path& output,
                       const std::filesystem::path& stub, ProgressSink& progress);

}  // namespace vexapack
