// Copying one stream out of the launcher's own file: 1 MiB blocks through
// the format library's copy routine, written through the platform, with the
// progress window moved and pumped at a pace that Wine can afford.

#include "run/stream_extraction.h"

#include "run/messages.h"
#include "run/progress_position.h"
#include "run/progress_window.h"

namespace vexa {

namespace {

// Under Wine a repaint of the bar costs about 1.5 ms and a round of the
// message pump 0.1 ms, against 0.6 ms for a 1 MiB block from the disk cache:
// on a fast disk, serving the window after every block took longer than the
// copy. So the window is served at most this often; a block that takes
// longer (any real disk or network drive) is still followed by both.
constexpr uint32_t kWindowServiceInterval = 25;

// The copy's destination file, written through the platform, and the
// progress window, served at the pace above.
class Extraction final : public ByteSink, public CopyProgress {
public:
    Extraction(Extractor& extractor, FileHandle file, Sha256* written)
        : extractor_(extractor), file_(file), written_(written) {}

    bool write(const uint8_t* data, int32_t count) override {
        if (written_) written_->add(data, static_cast<size_t>(count));
        return extractor_.files.writeFile(file_, data, count) == count;
    }

    bool blockCopied(int32_t blockStart, int32_t, int32_t total) override {
        uint32_t now = extractor_.processes.tickCount();
        showProgress(now, blockStart, total);
        serveWindow(now);
        return !extractor_.messages.run.cancelled;
    }

private:
    Extractor& extractor_;
    FileHandle file_;
    Sha256* written_;
    // What the copy keeps about the window between blocks.
    int shownPosition_ = -1;   // the bar's position as last sent by this copy
    uint32_t lastServed_ = 0;  // tick count of the last pump
    bool served_ = false;      // pumped at least once during this copy

    bool isTimeToServe(uint32_t now) const {
        // Unsigned difference: correct across the tick count's wrap.
        return !served_ || now - lastServed_ >= kWindowServiceInterval;
    }

    // The position counts the content written before this block.
    void showProgress(uint32_t now, int32_t blockStart, int32_t total) {
        ProgressWindow& progress = extractor_.progress;
        if (!progress.window || total < 10 || !isTimeToServe(now)) return;
        int position = progressPosition(blockStart, total);
        if (position == shownPosition_) return;
        progress.ui.setProgressPosition(progress.handle(), position);
        shownPosition_ = position;
    }

    // The window appears after the first block and is pumped at once, so that
    // it paints; later blocks pump when the interval has passed.
    void serveWindow(uint32_t now) {
        ProgressWindow& progress = extractor_.progress;
        bool justCreated = !progress.window;
        ensureProgressWindow(progress);
        justCreated = justCreated && progress.window;
        if (!justCreated && !isTimeToServe(now)) return;
        pumpMessages(progress);
        lastServed_ = now;
        served_ = true;
    }
};

}  // namespace

void buildCrcTable(PayloadStreams& streams) { buildCrcTables(streams.crc); }

// The tables are part of the streams' record, so there is nothing to
// release; marking them unbuilt catches a use after the clean-up in tests.
void freeCrcTable(PayloadStreams& streams) { streams.crc.built = false; }

CopyResult extractStream(Extractor& extractor, FileHandle destination, const StreamEntry& entry, bool descramble,
                         Sha256* written) {
    PayloadStreams& streams = extractor.streams;
    // An offset that cannot be sought leaves the position elsewhere, and the
    // stream then fails its check.
    streams.selfFile.seekTo(entry.offset);
    Extraction target(extractor, destination, written);
    StreamCopy copy{streams.selfFile, entry.size, descramble ? &streams.scrambleState : nullptr, target, &target,
                    streams.ioBuffer, kIoBufferSize, streams.crc};
    return copyStream(copy).result;
}

Next extractIntoFile(Extractor& extractor, OwnedFile& file, const char* path, const StreamEntry& entry, bool descramble,
                     int failureExitCode, Sha256* written) {
    CopyResult result = extractStream(extractor, file.get(), entry, descramble, written);
    file.reset();
    if (result == CopyResult::Copied && !extractor.messages.run.cancelled) return Next::Continue;
    extractor.files.deleteFile(path);
    if (result == CopyResult::Damaged || result == CopyResult::WriteFailed) {
        // A short write can only mean a full disk; a mismatch, damage.
        char text[256];
        loadMessageText(*extractor.messages.run.settings, extractor.messages.ui,
                    result == CopyResult::Damaged ? MessageId::CRCError : MessageId::SpaceError, text, sizeof text);
        showInstallMessage(extractor.messages, text);
    }
    return extractor.messages.run.stop(failureExitCode);
}

}  // namespace vexa
