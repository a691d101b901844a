#pragma once
// How much body a response may bring, one rule for both download paths: a
// declared Content-Length is the body's exact length (bytes after it are not
// taken), whatever size the caller configured, which only shares out
// progress; without one, the configured size plus a margin is the most a
// server may send. Nothing beyond the limit reaches the disk.

#include <cstdint>

namespace vexa::net {

struct BodyLimit {
    int32_t declared = -1;   // the response's Content-Length; -1 when it has none
    int32_t allowed = 0;     // the most a response without a declared length may bring
    int32_t received = 0;    // body bytes taken so far
};

// Sizes are signed 32-bit everywhere in the launcher (configured sizes,
// progress, the size of the file it reads back): a longer body is never usable.
constexpr int32_t kBodyCeiling = 0x7FFFFFFF;

// The author records a runtime's size when packing, and the server may hold a
// rebuilt file of a slightly different length by the time a user downloads
// it: a quarter more, and at least this much more, is still taken as that file.
constexpr int32_t kUnannouncedBodyMargin = 64 * 1024;

// A response without a Content-Length field.
constexpr uint32_t kNoContentLength = 0xFFFFFFFFu;
// A Content-Length field that is not a number, or two that disagree.
constexpr uint32_t kBadContentLength = 0xFFFFFFFEu;

// The limit of a call whose caller configured expectedSize (0 or less: none).
BodyLimit bodyLimitFor(int32_t expectedSize);

// Records the response's Content-Length; false when it is more than any
// download may bring (kBodyCeiling).
bool declareBodyLength(BodyLimit& limit, uint32_t length);

enum class BodyVerdict {
    More,        // keep reading
    Complete,    // the declared length has arrived; whatever follows is not taken
    TooLong,     // more than allowed without a declared length: the download fails
};

// Takes n more received body bytes; *take is how many of them belong to the body.
BodyVerdict takeBody(BodyLimit& limit, int32_t n, int32_t* take);

// The response declared a length that did not arrive.
inline bool bodyCutShort(const BodyLimit& limit) { return limit.received < limit.declared; }

}  // namespace vexa::net
