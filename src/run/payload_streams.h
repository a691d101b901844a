#pragma once
// The payload's streams as a run reads them: the launcher's own file, the
// index of the streams in it, the work buffer that every copy goes through,
// the CRC tables, and the scramble generator that the password leaves for
// the package and the transform.

#include <cstdint>

#include "format/crc32.h"
#include "format/payload_index.h"
#include "run/self_file.h"

namespace vexa {

// The work buffer, and so the block size of stream copies. 1 MiB rather than
// 64 KiB: under Wine the per-block system calls and message pumping made a
// copy several times slower than cp. The size is a multiple of 4, so the
// descrambling of locked streams (whole words in every block but the last)
// gives the same bytes whatever the block size.
constexpr int32_t kIoBufferSize = 1 << 20;

// Lives as long as the process in zero-filled static storage (the root
// builds the run's records in place), so nothing is allocated per copy and
// the 1 MiB costs the stub no file bytes.
struct PayloadStreams {
    SelfFile selfFile;
    PayloadIndex index;
    uint8_t ioBuffer[kIoBufferSize] = {};
    CrcState crc = {};
    int32_t scrambleState = 0;            // left by the password, run on by the package
};

void buildCrcTable(PayloadStreams& streams);
void freeCrcTable(PayloadStreams& streams);

}  // namespace vexa
