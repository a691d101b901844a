#pragma once
// Files as vexapack uses them: a ByteSource over a file for the launcher's
// own reader, and an output written under a temporary name beside its target
// that becomes the target only when everything has been written.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "format/byte_source.h"

namespace vexapack {

class FileByteSource final : public vexa::ByteSource {
public:
    // Throws PackError when the file cannot be opened.
    explicit FileByteSource(const std::filesystem::path& file);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    int32_t read(void* buffer, int32_t count) override;
    bool seekTo(int64_t offset) override;
    int64_t position() override;
    int64_t size() override;

private:
    std::FILE* file_ = nullptr;
};

// What watches the outputs being written: the command line's interrupt
// clean-up (cli/interrupt_cleanup.h) removes a registered temporary file on
// Ctrl-C, and stopWhenInterrupted throws once a writer should stop. Until
// one is given, outputs are written unwatched.
struct OutputWatch {
    int (*remember)(const std::filesystem::path& temporary);   // a slot, or -1
    void (*forget)(int slot);
    void (*stopWhenInterrupted)();
};
void watchOutputs(const OutputWatch& watch);

// A setup is a program; what extract writes (a package, a transform,
// setup.ini) is data, and gets no executable bit.
enum class OutputKind { Program, Data };

class PendingOutput {
public:
    // Creates a new file beside target; throws PackError on failure. Its
    // mode is 0777 for a program, 0666 for data, less the umask.
    explicit PendingOutput(const std::filesystem::path& target, OutputKind kind = OutputKind::Program);
    ~PendingOutput();   // removes the temporary file unless committed
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    void write(const void* data, size_t length);
    // Copies up to count bytes of the file open as input from offset on, in
    // the kernel; got tells how many (0: the input ended). False when the
    // kernel cannot copy between these files: write them instead.
    bool copyFrom(int input, uint64_t offset, size_t count, size_t& got);
    void writeAt(int64_t offset, const void* data, size_t length);
    // Flushes, closes and renames onto the target.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    int interruptSlot_ = -1;
    bool committed_ = false;
};

// Reads from a plain input file; throws PackError naming it on failure.
class InputFile {
public:
    // origin, when given, leads the messages ("setup.ini:5: PackageFile").
    explicit InputFile(const std::filesystem::path& file, const std::string& origin = "");
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    size_t read(void* buffer, size_t count);
    // The next bytes, at most count (fewer only at the end), valid until the
    // next call. Where the platform allows, a view of the file mapped into
    // memory, so packing copies each byte once (into the output) rather
    // than twice.
    std::span<const uint8_t> next(size_t count);
    int descriptor() const;

private:
    std::string name_;
    std::FILE* file_ = nullptr;
    const uint8_t* mapped_ = nullptr;
    uint64_t mappedSize_ = 0;
    uint64_t windowStart_ = 0;
    uint64_t position_ = 0;
    bool mapFailed_ = false;
    std::vector<uint8_t> buffer_;
};

bool seekFile(std::FILE* file, int64_t offset, int origin);
int64_t tellFile(std::FILE* file);

}  // namespace vexapack
