#pragma once
// Where each stream of a payload starts. Computed once, after the
// ConfigBlock and the language list have been read: from the stream sizes of
// the block and the length word in front of every transform chunk, so that
// any stream can be opened by its entry in any order.

#include <cstdint>

#include "format/byte_source.h"
#include "format/payload_layout.h"

namespace vexa {

// A stream of the payload: its first content byte and its size with the
// CRC trailer. A size of 0 is an absent stream. Sizes come from the file as
// they stand; a damaged one shows when the stream is copied. A negative size
// is damage: its stream, and every stream behind it, whose place it would
// move backwards, is marked damaged (a size below the trailer's, which the
// copy reports as a mismatch).
struct StreamEntry {
    int64_t offset;
    int32_t size;
};

constexpr int kMaxTransformCount = 255;   // the count is one byte of the LengthTable

class PayloadIndex {
public:
    // streamsStart is the file offset behind the language list. Reads the
    // transform length words through source; a word that cannot be read, or
    // that stands behind a damaged size, gives that transform, and every one
    // behind it, the size 0.
    void build(ByteSource& source, const ConfigBlock& block, int64_t streamsStart);

    // The kinds of the other mode are absent.
    const StreamEntry& runtime(RuntimeKind kind) const { return runtimes_[static_cast<int>(kind)]; }
    // Absent when the block names a package location instead.
    const StreamEntry& package() const { return package_; }
    // number counts from 1, as the further languages do; absent beyond the count.
    const StreamEntry& transform(int number) const {
        return number >= 1 && number <= transformCount_ ? transforms_[number - 1] : kAbsent;
    }
    // Where the streams behind the transforms (the packed prerequisites)
    // start; -1 when a damaged size or an unreadable length word hides it.
    int64_t streamsEnd() const { return streamsEnd_; }

private:
    static constexpr StreamEntry kAbsent{};   // transform() beyond the count
    // Filled by build: the launcher's records that hold the index are zero-filled.
    StreamEntry runtimes_[4];     // by RuntimeKind
    StreamEntry package_;
    int transformCount_;
    StreamEntry transforms_[kMaxTransformCount];
    int64_t streamsEnd_;
};

}  // namespace vexa
