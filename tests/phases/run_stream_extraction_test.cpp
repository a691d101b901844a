// Pacing of a stream copy: on a fast disk the bar moves and the queue is
// pumped only when 25 ms have passed since the last pump, and the bytes and
// Cancel come out as with a pump after every block.

#include "launcher_fixture.h"
#include "payload_image.h"

namespace vexa::test {
namespace {

constexpr char kTarget[] = "C:\\Temp\\OUT.MSI";
constexpr int32_t kBlocks = 8;

class StreamCopy : public LauncherTest {
protected:
    std::vector<uint8_t> content = std::vector<uint8_t>(kBlocks * kIoBufferSize);

    void SetUp() override {
        LauncherTest::SetUp();
        buildCrcTable(state.streams);
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 13 + (i >> 11));
        setSelfFile(WithTrailer(content));
    }

    CopyResult copy() {
        FileHandle target = os.createOrTruncate(kTarget);
        CopyResult result = extractStream(state.extractor, target, StreamEntry{0, static_cast<int32_t>(content.size() + 4)}, false);
        os.closeFile(target);
        return result;
    }
};

// Each block reads the clock once, 10 ms after the block before: the first
// block pumps for the new window, then blocks 4 and 7 (30 ms on) move the
// bar and pump. The clock's wrap changes nothing.
TEST_F(StreamCopy, FastBlocksAreServedOnlyAfterTheInterval) {
    for (uint32_t start : {0u, 0xFFFFFFECu}) {
        SCOPED_TRACE(start);
        os.progressPositions.clear();
        os.pumpCalls = 0;
        state.progress.window.release();
        state.streams.selfFile.seekTo(0);
        os.clockMilliseconds = start;
        os.clockStepMilliseconds = 10;
        EXPECT_EQ(copy(), CopyResult::Copied);
        EXPECT_EQ(os.files[kTarget], content);
        // 3 and 6 MiB of 8 MiB done: 31,457,280 / 838,860 and 62,914,560 / 838,860.
        EXPECT_EQ(os.progressPositions, (std::vector<int>{37, 75}));
        EXPECT_EQ(os.pumpCalls, 3);
    }
}

TEST_F(StreamCopy, SlowBlocksAreEachServed) {
    EXPECT_EQ(copy(), CopyResult::Copied);
    EXPECT_EQ(os.progressPositions, (std::vector<int>{12, 25, 37, 50, 62, 75, 87}));
    EXPECT_EQ(os.pumpCalls, kBlocks);
}

TEST_F(StreamCopy, CancelIsSeenRightAfterThePumpThatBroughtIt) {
    os.clockStepMilliseconds = 10;
    os.onPump = [this] { state.run.cancelled = os.pumpCalls == 2; };
    EXPECT_EQ(copy(), CopyResult::Cancelled);
    EXPECT_TRUE(state.run.cancelled);
    EXPECT_EQ(os.files[kTarget].size(), 4u * kIoBufferSize);
}

}  // namespace
}  // namespace vexa::test
