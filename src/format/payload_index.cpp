#include "format/payload_index.h"

#include "format/little_endian.h"

namespace vexa {

namespace {

constexpr int32_t kChunkLengthSize = 4;

// A chunk length beyond what a stream may hold is damage, like a bad CRC.
int32_t StreamSizeOfChunk(uint32_t length) { return length > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(length); }

}  // namespace

void PayloadIndex::build(ByteSource& source, const ConfigBlock& block, int64_t streamsStart) {
    // 9x then NT; in .NET mode the framework (in the NT field) then its
    // update (in the 9x field). The kinds of the other mode stay absent.
    const bool dotNet = block.dotNetMode;
    const int32_t sizes[2] = {dotNet ? block.streamSizeNT : block.streamSize9X,
                              dotNet ? block.streamSize9X : block.streamSizeNT};
    StreamEntry* runtime = runtimes_ + (dotNet ? static_cast<int>(RuntimeKind::RuntimeDotNet) : 0);
    for (StreamEntry& entry : runtimes_) entry = {};
    int64_t next = streamsStart;
    for (int32_t size : sizes) {
        *runtime++ = {next, size};
        next += size;
    }
    const int32_t packageSize = block.hasPackageLocation() ? 0 : block.streamSizePackage;
    package_ = {next, packageSize};
    next += packageSize;

    transformCount_ = block.furtherLanguageCount();
    bool readable = true;
    for (int i = 0; i < transformCount_; ++i) {
        uint8_t word[kChunkLengthSize];
        readable = readable && source.seekTo(next) && source.readExact(word, kChunkLengthSize);
        uint32_t length = readable ? loadLittleEndian32(word) : 0;
        next += kChunkLengthSize;
        transforms_[i] = {next, StreamSizeOfChunk(length)};
        next += length;
    }
}

}  // namespace vexa
