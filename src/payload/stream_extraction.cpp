// Copying one DataStream out of the launcher's own file: 1 MiB blocks, each
// read, descrambled in place, fed to the CRC and written in one pass.

#include "launcher/phases.h"
#include "format/crc32.h"
#include "format/little_endian.h"
#include "format/scramble.h"
#include "ui/progress_position.h"

namespace vexa {

namespace {

// Under Wine a repaint of the bar costs about 1.5 ms and a round of the
// message pump 0.1 ms, against 0.6 ms for a 1 MiB block from the disk cache:
// on a fast disk, serving the window after every block took longer than the
// copy. So the window is served at most this often; a block that takes
// longer (any real disk or network drive) is still followed by both.
constexpr uint32_t kWindowServiceInterval = 25;

// What the copy loop keeps about the window between blocks.
struct CopyPacing {
    int shownPosition = -1;   // the bar's position as last sent by this copy
    uint32_t lastServed = 0;  // tick count of the last pump
    bool served = false;      // pumped at least once during this copy
};

int Mismatch(LaunchState& state) {
    state.crcFailed = true;
    return 1;
}

bool IsTimeToServe(const CopyPacing& pacing, uint32_t now) {
    // Unsigned difference: correct across the tick count's wrap.
    return !pacing.served || now - pacing.lastServed >= kWindowServiceInterval;
}

// The position counts the content written before this block.
void ShowCopyProgress(LaunchState& state, CopyPacing& pacing, uint32_t now, int32_t total, int32_t remaining) {
    if (!state.progressWindow || total < 10 || !IsTimeToServe(pacing, now)) return;
    int position = ProgressPosition(total - remaining, total);
    if (position == pacing.shownPosition) return;
    state.os->setProgressPosition(state.progressWindow, position);
    pacing.shownPosition = position;
}

// The window appears after the first block and is pumped at once, so that
// it paints; later blocks pump when the interval has passed.
void ServeWindow(LaunchState& state, CopyPacing& pacing, uint32_t now) {
    bool justCreated = !state.progressWindow;
    EnsureProgressWindow(state);
    justCreated = justCreated && state.progressWindow;
    if (!justCreated && !IsTimeToServe(pacing, now)) return;
    PumpMessages(state);
    pacing.lastServed = now;
    pacing.served = true;
}

}  // namespace

void BuildCrcTable(LaunchState& state) { BuildCrcTables(state.crc); }

// The tables are part of the launch state, so there is nothing to release;
// marking them unbuilt catches a use after the clean-up in tests.
void FreeCrcTable(LaunchState& state) { state.crc.built = false; }

int ExtractStream(LaunchState& state, FileHandle destination, int32_t size, bool descramble) {
    ResetCrc(state.crc);
    // A stream shorter than its own trailer cannot be intact.
    if (size < kStreamTrailerSize) return Mismatch(state);
    const int32_t total = size - kStreamTrailerSize;
    int32_t remaining = total;
    uint32_t crc = 0;
    CopyPacing pacing;
    for (;;) {
        int32_t wanted = remaining < kIoBufferSize ? remaining : kIoBufferSize;
        int32_t got = state.selfFile.read(state.ioBuffer, wanted);
        if (got <= 0) break;
        uint32_t now = state.os->tickCount();
        ShowCopyProgress(state, pacing, now, total, remaining);
        if (descramble) DescrambleBlock(state.scrambleState, state.ioBuffer, got);
        crc = updateCrc(state.crc, state.ioBuffer, static_cast<uint32_t>(got));
        if (state.os->writeFile(destination, state.ioBuffer, got) != got) return 1;
        remaining -= got;
        ServeWindow(state, pacing, now);
        if (state.cancelled) return 0;
    }
    // The content must be complete and followed by its whole trailer; a file
    // cut short anywhere is reported as damaged.
    uint8_t trailer[kStreamTrailerSize];
    if (remaining != 0 || !state.selfFile.readExact(trailer, kStreamTrailerSize)) return Mismatch(state);
    return loadLittleEndian32(trailer) == crc ? 0 : Mismatch(state);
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
