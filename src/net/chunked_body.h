#pragma once
// The chunked transfer coding, decoded as the body arrives: fed the received
// bytes piece by piece (a size line, an extension, a CR LF may be split
// anywhere), it leaves only the chunks' data, in place. The trailer after the
// last chunk is read and dropped. Bytes after the trailer's empty line are not
// the body's.

#include <cstddef>
#include <cstdint>

namespace vexa::net {

enum class ChunkStep : uint8_t {
    Size,          // the hexadecimal size
    SizeLine,      // blanks after it, up to an extension or the line's end
    Extension,     // after ';', up to the line's end
    Data,          // `left` bytes of data
    DataEnd,       // the CR LF after the data
    DataLineEnd,   // its LF
    Trailer,       // at the start of a trailer line (or the trailer's empty line)
    TrailerLine,   // inside a trailer field
    TrailerEnd,    // the LF of the empty line
    Done,          // the last chunk and its trailer have arrived
    Failed,
};

enum class ChunkFault : uint8_t {
    None,
    BadSize,       // no hexadecimal digit, or another character in the size
    Overflow,      // a size (or the sum of sizes) beyond the body ceiling
    Framing,       // no line end after a chunk's data, or a size line or trailer too long
};

struct ChunkedBody {
    ChunkStep step = ChunkStep::Size;
    ChunkFault fault = ChunkFault::None;
    bool digits = false;     // the size line has a digit
    uint32_t left = 0;       // Size: the size read so far; Data: the data bytes still to come
    uint32_t total = 0;      // data bytes decoded so far
    uint32_t lineBytes = 0;  // the current size line, or the trailer so far
};

// Decodes data[0, length) in place; returns how many data bytes it left at
// the front. Once failed or done, it takes nothing more.
size_t decodeChunks(ChunkedBody& body, char* data, size_t length);

inline bool chunksEnded(const ChunkedBody& body) { return body.step == ChunkStep::Done; }

}  // namespace vexa::net
