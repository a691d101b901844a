#include "format/payload_index.h"

#include "format/little_endian.h"

namespace vexa {

namespace {

constexpr int32_t kChunkLengthSize = 4;

constexpr int32_t kDamagedSize = -1;

// A chunk length beyond what a stream may hold is damage, like a bad CRC.
int32_t streamSizeOfChunk(uint32_t length) { return length > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(length); }

// Places streams one behind the other; the first negative size stops the
// walk, so that no place is ever computed from a skip backwards.
class StreamWalk {
public:
    explicit StreamWalk(int64_t start) : next_(start) {}

    StreamEntry place(int32_t size) {
        if (size == 0) return {next_, 0};
        if (size < 0) damaged_ = true;
        if (damaged_) return {next_, kDamagedSize};
        StreamEntry entry{next_, size};
        next_ += size;
        return entry;
    }
    bool damaged() const { return damaged_; }
    int64_t next() const { return next_; }
    void pass(uint32_t count) { next_ += count; }

private:
    int64_t next_;
    bool damaged_ = false;
};

}  // namespace

void PayloadIndex::build(ByteSource& source, const ConfigBlock& block, int64_t streamsStart) {
    // 9x then NT; in .NET mode the framework (in the NT field) then its
    // update (in the 9x field). The kinds of the other mode stay absent.
    const bool dotNet = block.dotNetMode;
    const int32_t sizes[2] = {dotNet ? block.streamSizeNT : block.streamSize9X,
                              dotNet ? block.streamSize9X : block.streamSizeNT};
    StreamEntry* runtime = runtimes_ + (dotNet ? static_cast<int>(RuntimeKind::RuntimeDotNet) : 0);
    for (StreamEntry& entry : runtimes_) entry = {};
    StreamWalk walk(streamsStart);
    for (int32_t size : sizes) *runtime++ = walk.place(size);
    package_ = walk.place(block.hasPackageLocation() ? 0 : block.streamSizePackage);

    transformCount_ = block.furtherLanguageCount();
    bool readable = !walk.damaged();
    for (int i = 0; i < transformCount_; ++i) {
        uint8_t word[kChunkLengthSize];
        readable = readable && source.seekTo(walk.next()) && source.readExact(word, kChunkLengthSize);
        uint32_t length = readable ? loadLittleEndian32(word) : 0;
        walk.pass(kChunkLengthSize);
        transforms_[i] = {walk.next(), streamSizeOfChunk(length)};
        walk.pass(length);
    }
    streamsEnd_ = readable && !walk.damaged() ? walk.next() : -1;
}

}  // namespace vexa
