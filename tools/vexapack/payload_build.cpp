/*
 * Writes a launcher front to back in one pass: the stub's bytes before its payload section, the
 * config block, the streams, then zero padding. buildSetup settles the sizes first, because the
 * headers and the block hold them and go out before the streams. SetupWriter feeds what it writes
 * to the PE checksum, so that value is known only at the end and is written back into the header.
 * The scramble state is handed from stream to stream in plan order, and the output is committed
 * last.
 */
#include "payload_build.h"

#include "block_writer.h"
#include "build_plan.h"
#include "file_io.h"
#include "pack_error.h"
#include "pe_stub.h"
#include "stub_identity.h"
#include "format/crc32.h"
#include "format/little_endian.h"
#include "format/payload_layout.h"
#include "format/scramble.h"

namespace vexapack {

namespace {

// Streams are copied (and scrambled) in blocks of this size. The launcher
// reads 1 MiB blocks: any multiple of four scrambles alike (format/scramble.h).
constexpr size_t kBlockSize = 65536;
static_assert(kBlockSize % 4 == 0, "a block with a tail would scramble differently from the launcher's reads");

// Must count exactly what buildSetup writes after the prefix, since the section size and the
// padding are derived from it. A transform of 1,000 bytes counts 1,000 plus its trailer plus 4.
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
        vexa::BuildCrcTables(crc_);
    }

    // Whatever is written in sequence must pass through here, or the checksum would miss it.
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
        InputFile input(stream.path);
        vexa::ResetCrc(crc_);
        uint32_t crc = 0;
        uint64_t remaining = stream.contentSize;
        while (remaining > 0) {
            size_t wanted = remaining < kBlockSize ? static_cast<size_t>(remaining) : kBlockSize;
            if (input.read(buffer_.data(), wanted) != wanted)
                throw PackError(stream.path.string() + ": the file changed while it was packed");
            // The CRC is taken before the buffer is scrambled in place; the other way round it
            // would cover the scrambled bytes.
            crc = vexa::updateCrc(crc_, buffer_.data(), wanted);
            if (stream.scrambled) vexa::DescrambleBlock(scrambleState, buffer_.data(), static_cast<int32_t>(wanted));
            put(buffer_.data(), wanted);
            remaining -= wanted;
            done_ += wanted;
            progress_.advance(done_, streamBytes_);
        }
        putWord(crc);
    }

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

BuildResult buildSetup(const std::filesystem::path& iniFile, const std::filesystem::path& output,
                       const std::filesystem::path& stubFile, ProgressSink& progress) {
    BuildPlan plan = readBuildPlan(iniFile);
    StubImage stub = readStub(stubFile);
    // Before the payload is sized: the resources move .VEXA.
    writeStubIdentity(stub, plan.identity, stubFile.string());
    std::vector<uint8_t> block = serializeBlock(plan.block);
    const uint64_t payload = payloadSize(block, plan);
    // Also edits the headers in stub.prefix, so it must run before the prefix is written.
    const uint32_t rawSize = fitPayload(stub, payload);   // refuses a file beyond 32-bit offsets
    const uint64_t fileSize = uint64_t{stub.rawOffset} + rawSize;
    // Patched in the serialized bytes, since the size depends on the block's own length. The cast
    // loses nothing: fitPayload has thrown for anything above 2147483647.
    if (plan.expectedSizeIsFinalSize)
        vexa::storeLittleEndian32(block.data() + vexa::kExpectedFileSizeOffset, static_cast<uint32_t>(fileSize));

    uint64_t streamBytes = 0;
    for (const StreamFile& stream : plan.streams) streamBytes += stream.contentSize;

    PendingOutput out(output);
    SetupWriter writer(out, progress, streamBytes);
    writer.put(stub.prefix.data(), stub.prefix.size());
    writer.put(block.data(), block.size());

    // The package continues from the state the password left; every
    // transform starts from the state the password and the package left,
    // because the launcher passes over the chunks before the chosen one.
    int32_t state = plan.scrambleStateAfterPassword;
    // Serves a plan without a package stream, whose transforms then start from the password's
    // state.
    int32_t afterPackage = state;
    for (const StreamFile& stream : plan.streams) {
        if (stream.id.kind == StreamKind::Transform) {
            // The length word covers content and trailer but not itself.
            writer.putWord(static_cast<uint32_t>(stream.contentSize + vexa::kStreamTrailerSize));
            int32_t transformState = afterPackage;
            writer.putStream(stream, transformState);
            continue;
        }
        writer.putStream(stream, state);
        if (stream.id.kind == StreamKind::Package) afterPackage = state;
    }
    // Fills the section up to its raw size: a payload of 1,000 bytes in a raw size of 1,024 gets
    // 24 zeros.
    writer.putZeros(fileSize - stub.rawOffset - payload);

    uint8_t checksum[4];
    vexa::storeLittleEndian32(checksum, writer.checksum(fileSize));
    // The sum was taken with this field at zero, as fitPayload left it, and writeAt goes round the
    // writer, so the sum is not disturbed.
    out.writeAt(checksumFieldOffset(stub), checksum, 4);
    progress.finish();
    out.commit();
    return {fileSize, plan.warnings};
}

}  // namespace vexapack
