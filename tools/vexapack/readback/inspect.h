#pragma once
// `inspect` and `extract` over a packed launcher, below the command line:
// the file, the password and where the text goes come in as values; what the
// output may not overwrite is checked by the caller's guard.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

namespace vexapack {

struct PayloadReport;

// The settings and streams of file, as text or JSON, on out; the faults on
// err. True when the file is sound (or a launcher that reads its side file).
bool inspectSetup(const std::string& file, const std::optional<std::string>& password, bool json, std::ostream& out,
                  std::ostream& err);

// Says what keeps a file's payload from being read (none, or side
// configuration); true when nothing does. inspect and extract both ask.
bool readable(const std::string& file, const PayloadReport& report, std::ostream& out, std::ostream& err);

struct ExtractRequest {
    std::string file;
    std::filesystem::path folder;
    std::optional<std::string> password;
    bool quiet = false;
    std::span<const uint8_t> builtInStub;   // for the rebuild check; empty: none built in
    // Throws PackError when output may not be written (a device, a FIFO,
    // the setup itself under another name).
    std::function<void(const std::filesystem::path& output, const std::filesystem::path& setup)> refuseOutput;
};

// The streams as files, the icon and the setup.ini that builds the same
// setup again; the names written on out unless quiet, notes and faults on
// err. True when every stream came out whole. Throws PackError for a
// payload it cannot read.
bool extractSetup(const ExtractRequest& request, std::ostream& out, std::ostream& err);

}  // namespace vexapack
