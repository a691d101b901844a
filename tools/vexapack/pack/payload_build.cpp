#include "pack/payload_build.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "pack/block_writer.h"
#include "pack/options_record.h"
#include "file_io.h"
#include "format/crc32.h"
#include "format/little_endian.h"
#include "format/payload_layout.h"
#include "format/scramble.h"
#include "pack_error.h"
#include "pe/pe_stub.h"
#include "pe/stub_identity.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

// Streams are copied (and scrambled) in blocks of this size. The launcher
// reads 1 MiB blocks: any multiple of four scrambles alike (format/scramble.h).
// Large blocks keep the per-call cost of reading, writing and checksumming
// small beside the copy itself, as cp's 128 KiB ones do.
constexpr size_t kBlockSize = 1 << 20;
// The most that the kernel copies in one call.
constexpr size_t kMaxKernelCopySize = 16 << 20;
static_assert(kBlockSize % 4 == 0, "a block with a tail would scramble differently from the launcher's reads");

uint64_t payloadSize(const std::vector<uint8_t>& block, const BuildPlan& plan) {
    uint64_t size = block.size();
    for (const StreamFile& stream : plan.streams) {
        size += stream.contentSize + vexa::kStreamTrailerSize;
        if (stream.id.kind == StreamKind::Transform) size += 4;   // the chunk's length word
    }
    return size;
}

class SetupWriter {
public:
    SetupWriter(PendingOutput& output, ProgressSink& progress, uint64_t streamBytes)
        : output_(output), progress_(progress), streamBytes_(streamBytes), buffer_(kBlockSize) {
        vexa::buildCrcTables(crc_);
    }

    void put(const void* data, size_t length) {
        output_.write(data, length);
        checksum_.add(static_cast<const uint8_t*>(data), length);
    }

    void putWord(uint32_t value) {
        uint8_t word[4];
        vexa::storeLittleEndian32(word, value);
        put(word, 4);
    }

    // Copies one stream's content (scrambled from state when asked) and its
    // CRC-32 trailer over the plain content.
    void putStream(const StreamFile& stream, int32_t& scrambleState) {
#ifndef _WIN32
        if (!stream.scrambled) return putPlainStream(stream);
#endif
        InputFile input(stream.path, stream.key);
        vexa::resetCrc(crc_);
        uint32_t crc = 0;
        uint64_t remaining = stream.contentSize;
        while (remaining > 0) {
            size_t wanted = remaining < kBlockSize ? static_cast<size_t>(remaining) : kBlockSize;
            std::span<const uint8_t> block = input.next(wanted);
            if (block.size() != wanted)
                throw PackError(stream.key + ": " + utf8Of(stream.path) + ": the file changed while it was packed");
            crc = vexa::updateCrc(crc_, block.data(), wanted);
            if (stream.scrambled) {
                std::copy(block.begin(), block.end(), buffer_.begin());
                vexa::descrambleBlock(scrambleState, buffer_.data(), static_cast<int32_t>(wanted));
                block = {buffer_.data(), wanted};
            }
            put(block.data(), wanted);
            remaining -= wanted;
            done_ += wanted;
            progress_.advance(done_, streamBytes_);
        }
        putWord(crc);
    }

#ifndef _WIN32
    // A stream that needs no change is copied by the kernel (as cp does)
    // while a second thread reads it for the CRC-32 and the PE checksum: the
    // build then takes about as long as the copy alone. (A third thread, one
    // pass each, measured no faster.)
    void putPlainStream(const StreamFile& stream) {
        const std::string changed = stream.key + ": " + utf8Of(stream.path) + ": the file changed while it was packed";
        uint32_t crc = 0;
        vexa::resetCrc(crc_);
        BesideTheCopy checks(stream, changed, [&](const uint8_t* data, size_t length) {
            crc = vexa::updateCrc(crc_, data, length);
            checksum_.add(data, length);
        });
        InputFile forCopy(stream.path, stream.key);
        copyContent(stream, forCopy, changed);
        checks.finish();
        putWord(crc);
    }

    // A thread that feeds a stream's content to a function; finish() (or
    // the destructor, when the copy failed) waits for it.
    class BesideTheCopy {
    public:
        template <typename Feed>
        BesideTheCopy(const StreamFile& stream, const std::string& changed, Feed feed)
            : thread_([this, &stream, changed, feed] {
                  try {
                      InputFile input(stream.path, stream.key);
                      for (uint64_t remaining = stream.contentSize; remaining > 0;) {
                          const size_t wanted = static_cast<size_t>(std::min<uint64_t>(remaining, kBlockSize));
                          const std::span<const uint8_t> block = input.next(wanted);
                          if (block.size() != wanted) throw PackError(changed);
                          feed(block.data(), wanted);
                          remaining -= wanted;
                      }
                  } catch (...) {
                      failure_ = std::current_exception();
                  }
              }) {}
        ~BesideTheCopy() {
            if (thread_.joinable()) thread_.join();
        }
        void finish() {
            thread_.join();
            if (failure_) std::rethrow_exception(failure_);
        }

    private:
        std::exception_ptr failure_;
        std::thread thread_;
    };

    // Few calls, yet at least 64 progress reports over the build, so that a
    // log gets every tenth.
    size_t kernelCopySize() const {
        return static_cast<size_t>(std::clamp<uint64_t>(streamBytes_ / 64, kBlockSize, kMaxKernelCopySize));
    }

    void copyContent(const StreamFile& stream, InputFile& input, const std::string& changed) {
        bool inKernel = true;
        for (uint64_t copied = 0; copied < stream.contentSize;) {
            const size_t wanted = static_cast<size_t>(
                std::min<uint64_t>(stream.contentSize - copied, inKernel ? kernelCopySize() : kBlockSize));
            size_t got = 0;
            if (inKernel && !output_.copyFrom(input.descriptor(), copied, wanted, got)) inKernel = copied > 0;
            if (!inKernel) {
                const std::span<const uint8_t> block = input.next(wanted);
                output_.write(block.data(), block.size());
                got = block.size();
            }
            if (got == 0) throw PackError(changed);
            copied += got;
            done_ += got;
            progress_.advance(done_, streamBytes_);
        }
    }
#endif

    void putZeros(uint64_t count) {
        std::fill(buffer_.begin(), buffer_.end(), 0);
        while (count > 0) {
            size_t n = count < kBlockSize ? static_cast<size_t>(count) : kBlockSize;
            put(buffer_.data(), n);
            count -= n;
        }
    }

    uint32_t checksum(uint64_t fileSize) { return checksum_.finish(fileSize); }

private:
    PendingOutput& output_;
    ProgressSink& progress_;
    uint64_t streamBytes_;
    uint64_t done_ = 0;
    std::vector<uint8_t> buffer_;
    vexa::CrcState crc_ = {};
    PeChecksum checksum_;
};

}  // namespace

PreparedSetup prepareSetup(BuildPlan plan, StubImage stub, const std::string& stubName) {
    PreparedSetup setup{std::move(plan), std::move(stub), {}, {}, 0, 0};
    // Before the payload is sized: the resources move .VEXA.
    writeStubIdentity(setup.stub, setup.plan.identity, stubName);
    setup.block = serializeBlock(setup.plan.block);
    // The options record ends the section, behind the padding.
    setup.options = optionsRecord(setup.plan.options);
    setup.payloadSize = payloadSize(setup.block, setup.plan) + setup.options.size();
    const uint32_t rawSize = fitPayload(setup.stub, setup.payloadSize);   // refuses a file beyond 32-bit offsets
    setup.fileSize = uint64_t{setup.stub.rawOffset} + rawSize;
    if (setup.plan.expectedSizeIsFinalSize)
        vexa::storeLittleEndian32(setup.block.data() + vexa::kExpectedFileSizeOffset,
                                  static_cast<uint32_t>(setup.fileSize));
    for (const StreamFile& stream : setup.plan.streams) InputFile probe(stream.path, stream.key);
    return setup;
}

uint64_t writeSetup(const PreparedSetup& setup, const std::filesystem::path& output, ProgressSink& progress) {
    const BuildPlan& plan = setup.plan;
    uint64_t streamBytes = 0;
    for (const StreamFile& stream : plan.streams) streamBytes += stream.contentSize;

    PendingOutput out(output);
    SetupWriter writer(out, progress, streamBytes);
    writer.put(setup.stub.prefix.data(), setup.stub.prefix.size());
    writer.put(setup.block.data(), setup.block.size());

    // The package continues from the state the password left; every
    // transform starts from the state the password and the package left,
    // because the launcher passes over the chunks before the chosen one.
    int32_t state = plan.scrambleStateAfterPassword;
    int32_t afterPackage = state;
    for (const StreamFile& stream : plan.streams) {
        if (stream.id.kind == StreamKind::Transform) {
            writer.putWord(static_cast<uint32_t>(stream.contentSize + vexa::kStreamTrailerSize));
            int32_t transformState = afterPackage;
            writer.putStream(stream, transformState);
            continue;
        }
        writer.putStream(stream, state);
        if (stream.id.kind == StreamKind::Package) afterPackage = state;
    }
    writer.putZeros(setup.fileSize - setup.stub.rawOffset - setup.payloadSize);
    if (!setup.options.empty()) writer.put(setup.options.data(), setup.options.size());

    uint8_t checksum[4];
    vexa::storeLittleEndian32(checksum, writer.checksum(setup.fileSize));
    out.writeAt(checksumFieldOffset(setup.stub), checksum, 4);
    progress.finish();
    out.commit();
    return setup.fileSize;
}

BuildResult buildSetup(const std::filesystem::path& iniFile, const std::filesystem::path& output,
                       const std::filesystem::path& stub, ProgressSink& progress) {
    BuildPlan plan = readBuildPlan(iniFile);
    plan.identity.outputName = utf8Of(output.filename());
    std::vector<std::string> warnings;
    for (const Diagnostic& diagnostic : plan.diagnostics) warnings.push_back(diagnostic.where + ": " + diagnostic.text);
    const uint64_t size = writeSetup(prepareSetup(std::move(plan), readStub(stub), stub.string()), output, progress);
    return {size, warnings};
}

}  // namespace vexapack
