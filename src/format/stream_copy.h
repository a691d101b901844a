#pragma once
// The one routine that copies a DataStream out of a payload: content in
// blocks, each descrambled in place when a descrambler state is given, fed
// to the CRC and handed to a sink, then the CRC trailer read and compared.
// The launcher's extraction and vexapack's payload walk both copy through it.

#include <cstdint>

#include "format/byte_source.h"
#include "format/crc32.h"

namespace vexa {

// Receives the plain content, block by block.
class ByteSink {
public:
    // False when the bytes could not all be taken (a full disk): the copy ends.
    virtual bool write(const uint8_t* data, int32_t count) = 0;

protected:
    ~ByteSink() = default;
};

// Hears about every block once it has been handed to the sink.
class CopyProgress {
public:
    // blockStart counts the content bytes before this block, of total.
    // False asks the copy to stop (Cancel).
    virtual bool blockCopied(int32_t blockStart, int32_t blockLength, int32_t total) = 0;

protected:
    ~CopyProgress() = default;
};

enum class CopyResult {
    Copied,        // every content byte reached the sink and the CRC matches
    Cancelled,     // progress asked to stop after a block
    WriteFailed,   // the sink refused a block
    Damaged,       // shorter than its trailer, cut short, or a CRC mismatch
};

struct StreamCopy {
    ByteSource& source;          // stands at the stream's first content byte
    int32_t size;                // content and trailer; a stream stays below 2 GiB
    int32_t* descrambler;        // the generator state, advanced block by block; null: plain content
    ByteSink& sink;
    CopyProgress* progress;      // may be null
    uint8_t* buffer;             // the block buffer; its size is the block size,
    int32_t bufferSize;          //   a multiple of 4 so that descrambling gives the same bytes for any size
    CrcState& crc;               // built tables; the register is reset here
};

struct CopyReport {
    CopyResult result = CopyResult::Damaged;
    bool trailerRead = false;    // the whole content and the trailer were read
    uint32_t storedCrc = 0;
    uint32_t computedCrc = 0;    // of the content that was read
};

CopyReport copyStream(const StreamCopy& copy);

}  // namespace vexa
