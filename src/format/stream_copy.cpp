#include "format/stream_copy.h"

#include "format/little_endian.h"
#include "format/payload_layout.h"
#include "format/scramble.h"

namespace vexa {

CopyReport copyStream(const StreamCopy& copy) {
    CopyReport report;
    resetCrc(copy.crc);
    // A stream shorter than its own trailer cannot be intact.
    if (copy.size < kStreamTrailerSize) return report;
    const int32_t total = copy.size - kStreamTrailerSize;
    int32_t done = 0;
    while (done < total) {
        int32_t left = total - done;
        int32_t wanted = left < copy.bufferSize ? left : copy.bufferSize;
        int32_t got = copy.source.read(copy.buffer, wanted);
        if (got <= 0) break;
        if (copy.descrambler) descrambleBlock(*copy.descrambler, copy.buffer, got);
        report.computedCrc = updateCrc(copy.crc, copy.buffer, static_cast<size_t>(got));
        if (!copy.sink.write(copy.buffer, got)) {
            report.result = CopyResult::WriteFailed;
            return report;
        }
        const int32_t blockStart = done;
        done += got;
        if (copy.progress && !copy.progress->blockCopied(blockStart, got, total)) {
            report.result = CopyResult::Cancelled;
            return report;
        }
    }
    // The content must be complete and followed by its whole trailer; a
    // source cut short anywhere is damage.
    uint8_t trailer[kStreamTrailerSize];
    if (done != total || !copy.source.readExact(trailer, kStreamTrailerSize)) return report;
    report.trailerRead = true;
    report.storedCrc = loadLittleEndian32(trailer);
    report.result = report.storedCrc == report.computedCrc ? CopyResult::Copied : CopyResult::Damaged;
    return report;
}

}  // namespace vexa
