// Copying one DataStream out of the launcher's own file: 64 KiB blocks, each
// read, descrambled in place, fed to the CRC and written in one pass.

#include "launcher/phases.h"
#include "payload/crc32.h"
#include "payload/scramble.h"
#include "ui/progress_position.h"

namespace vexa {

namespace {

int Mismatch(LaunchState& state) {
    state.crcFailed = true;
    return 1;
}

void ShowCopyProgress(LaunchState& state, int32_t total, int32_t remaining) {
    if (!state.progressWindow || total < 10) return;
    state.os->setProgressPosition(state.progressWindow, ProgressPosition(total - remaining, total));
}

}  // namespace

int ExtractStream(LaunchState& state, FileHandle destination, int32_t size, bool descramble) {
    ResetCrc(state.crc);
    // A stream shorter than its own trailer cannot be intact.
    if (size < kStreamTrailerSize) return Mismatch(state);
    const int32_t total = size - kStreamTrailerSize;
    int32_t remaining = total;
    uint32_t crc = 0;
    for (;;) {
        int32_t wanted = remaining < kIoBufferSize ? remaining : kIoBufferSize;
        int32_t got = state.selfFile.read(state.ioBuffer, wanted);
        if (got <= 0) break;
        ShowCopyProgress(state, total, remaining);
        if (descramble) DescrambleBlock(state.scrambleState, state.ioBuffer, got);
        crc = updateCrc(state.crc, state.ioBuffer, static_cast<uint32_t>(got));
        if (state.os->writeFile(destination, state.ioBuffer, got) != got) return 1;
        remaining -= got;
        EnsureProgressWindow(state);
        PumpMessages(state);
        if (state.cancelled) return 0;
    }
    // The content must be complete and followed by its whole trailer; a file
    // cut short anywhere is reported as damaged.
    uint8_t trailer[kStreamTrailerSize];
    if (remaining != 0 || !state.selfFile.readExact(trailer, kStreamTrailerSize)) return Mismatch(state);
    uint32_t stored = static_cast<uint32_t>(trailer[0]) | static_cast<uint32_t>(trailer[1]) << 8 |
                      static_cast<uint32_t>(trailer[2]) << 16 | static_cast<uint32_t>(trailer[3]) << 24;
    return stored == crc ? 0 : Mismatch(state);
}

Next ExtractIntoFile(LaunchState& state, FileHandle file, const char* path, int32_t size, bool descramble,
                     int failureExitCode) {
    int result = ExtractStream(state, file, size, descramble);
    state.os->closeFile(file);
    if (result == 0 && !state.cancelled) return Next::Continue;
    state.os->deleteFile(path);
    if (result != 0) {
        // A short write can only mean a full disk; a mismatch, damage.
        char text[256];
        MessageText(state, state.crcFailed ? MessageId::CRCError : MessageId::SpaceError, text, sizeof text);
        ShowInstallMessage(state, text);
    }
    state.exitCode = failureExitCode;
    return Next::Stop;
}

}  // namespace vexa
