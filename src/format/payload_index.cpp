#include "format/payload_index.h"

#include "format/little_endian.h"

namespace vexa {

namespace {

constexpr int32_t kChunkLengthSize = 4;

// A chunk length beyond what a stream may hold is damage, like a bad CRC.
int32_t StreamSizeOfChunk(uint32_t length) { return length > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(length); }

}  // namespace

void PayloadIndex::build(ByteSource& source, const ConfigBlock& block, int64_t streamsStart) {
    *this = PayloadIndex{};
    dotNetMode_ = block.dotNetMode;
    // In .NET mode the NT field holds the framework, which comes first.
    const int32_t firstSize = dotNetMode_ ? block.streamSizeNT : block.streamSize9X;
    const int32_t secondSize = dotNetMode_ ? block.streamSize9X : block.streamSizeNT;
    firstRuntime_ = {streamsStart, firstSize};
    secondRuntime_ = {streamsStart + firstSize, secondSize};

    int64_t next = secondRuntime_.offset + secondSize;
    if (!block.hasPackageLocation()) {
        package_ = {next, block.streamSizePackage};
        next += block.streamSizePackage;
    } else {
        package_ = {next, 0};
    }

    transformCount_ = block.furtherLanguageCount();
    bool readable = true;
    for (int i = 0; i < transformCount_; ++i) {
        uint8_t word[kChunkLengthSize];
        readable = readable && source.seekTo(next) && source.readExact(word, kChunkLengthSize);
        uint32_t length = readable ? loadLittleEndian32(word) : 0;
        transforms_[i] = {next + kChunkLengthSize, StreamSizeOfChunk(length)};
        next += kChunkLengthSize + static_cast<int64_t>(length);
    }
}

StreamEntry PayloadIndex::runtime(RuntimeKind kind) const {
    switch (kind) {
        case RuntimeKind::Runtime9X: return dotNetMode_ ? StreamEntry{} : firstRuntime_;
        case RuntimeKind::RuntimeNT: return dotNetMode_ ? StreamEntry{} : secondRuntime_;
        case RuntimeKind::RuntimeDotNet: return dotNetMode_ ? firstRuntime_ : StreamEntry{};
        case RuntimeKind::RuntimeDotNetUpdate: break;
    }
    return dotNetMode_ ? secondRuntime_ : StreamEntry{};
}

StreamEntry PayloadIndex::transform(int number) const {
    if (number < 1 || number > transformCount_) return {};
    return transforms_[number - 1];
}

}  // namespace vexa
