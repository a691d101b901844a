#pragma once
// `vexapack build`: the stub, the ConfigBlock and the streams written into one
// launcher. The output appears only when all of it has been written.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vexapack {

// Told how far the stream copies have come; does nothing by default.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void advance(uint64_t done, uint64_t total) { (void)done, (void)total; }
    virtual void finish() {}
};

struct BuildResult {
    uint64_t fileSize = 0;
    std::vector<std::string> warnings;
};

BuildResult buildSetup(const std::filesystem::path& iniFile, const std::filesystem::path& output,
                       const std::filesystem::path& stub, ProgressSink& progress);

}  // namespace vexapack
