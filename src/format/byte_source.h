#pragma once
// Parsers of the payload read through this small interface, never through a
// file handle: the launcher implements it over its own executable (one read
// position shared by every phase), tests and vexapack over memory or files.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vexa {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to count bytes at the position and advances it; returns the
    // number read (0 at the end), or -1 on failure.
    virtual int32_t read(void* buffer, int32_t count) = 0;
    // Moves the position to an absolute offset; false on failure.
    virtual bool seekTo(int64_t offset) = 0;
    virtual int64_t position() = 0;
    // Size of the whole source, -1 when unknown.
    virtual int64_t size() = 0;

    bool skip(int64_t count) { return seekTo(position() + count); }
    // Reads exactly count bytes; false when fewer came.
    bool readExact(void* buffer, int32_t count) { return count <= 0 || read(buffer, count) == count; }
};

// A source over bytes in memory (tests, fuzzing, vexapack).
class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const void* data, size_t length)
        : data_(static_cast<const uint8_t*>(data)), length_(length) {}

    int32_t read(void* buffer, int32_t count) override {
        if (count <= 0 || position_ >= length_) return 0;
        size_t available = length_ - position_;
        size_t n = static_cast<size_t>(count) < available ? static_cast<size_t>(count) : available;
        std::memcpy(buffer, data_ + position_, n);
        position_ += n;
        return static_cast<int32_t>(n);
    }
    // Like a file, the position may stand past the end; reads there give 0.
    bool seekTo(int64_t offset) override {
        if (offset < 0) return false;
        position_ = static_cast<size_t>(offset);
        return true;
    }
    int64_t position() override { return static_cast<int64_t>(position_); }
    int64_t size() override { return static_cast<int64_t>(length_); }

private:
    const uint8_t* data_;
    size_t length_;
    size_t position_ = 0;
};

}  // namespace vexa
