// The payload index (where each stream starts) and the one stream copy
// routine: results, CRC report, descrambling, sink and progress.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/payload_index.h"
#include "format/scramble.h"
#include "format/stream_copy.h"

namespace vexa {
namespace {

uint32_t Crc(const std::vector<uint8_t>& bytes) {
    CrcState crc{};
    buildCrcTables(crc);
    resetCrc(crc);
    return updateCrc(crc, bytes.data(), bytes.size());
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> Stream(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> stream = content;
    Put32(stream, Crc(content));
    return stream;
}

std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

TEST(PayloadIndex, EntriesFollowTheStoredSizesAndChunkLengths) {
    struct Row {
        const char* name;
        bool dotNet, packageLocation;
    };
    for (Row row : {Row{"msi", false, false}, Row{".NET", true, false}, Row{"package location", false, true}}) {
        SCOPED_TRACE(row.name);
        ConfigBlock block;
        block.dotNetMode = row.dotNet;
        block.streamSize9X = 10;
        block.streamSizeNT = 20;
        block.streamSizePackage = 30;
        block.lengthTable[kPackageLocationLength] = row.packageLocation ? 5 : 1;
        block.lengthTable[kFurtherLanguageCount] = 3;
        const int64_t start = 7;
        std::vector<uint8_t> file(start + 60 - (row.packageLocation ? 30 : 0), 0);
        Put32(file, 12);
        file.resize(file.size() + 12);
        Put32(file, 0x80000000u);   // beyond what a stream may hold
        file.resize(file.size() + 2);

        PayloadIndex index;
        MemoryByteSource source(file.data(), file.size());
        index.build(source, block, start);
        int32_t first = row.dotNet ? 20 : 10, second = row.dotNet ? 10 : 20;
        StreamEntry a = index.runtime(row.dotNet ? RuntimeKind::RuntimeDotNet : RuntimeKind::Runtime9X);
        StreamEntry b = index.runtime(row.dotNet ? RuntimeKind::RuntimeDotNetUpdate : RuntimeKind::RuntimeNT);
        EXPECT_EQ(a.offset, start);
        EXPECT_EQ(a.size, first);
        EXPECT_EQ(b.offset, start + first);
        EXPECT_EQ(b.size, second);
        EXPECT_EQ(index.runtime(row.dotNet ? RuntimeKind::RuntimeNT : RuntimeKind::RuntimeDotNet).size, 0);
        const int64_t package = start + 30;
        EXPECT_EQ(index.package().offset, package);
        EXPECT_EQ(index.package().size, row.packageLocation ? 0 : 30);
        const int64_t chunks = row.packageLocation ? package : package + 30;
        EXPECT_EQ(index.transform(1).offset, chunks + 4);
        EXPECT_EQ(index.transform(1).size, 12);
        EXPECT_EQ(index.transform(2).offset, chunks + 4 + 12 + 4);
        EXPECT_EQ(index.transform(2).size, 0);
        EXPECT_EQ(index.transform(3).size, 0) << "no length word behind a damaged one can be trusted";
        EXPECT_EQ(index.transform(0).size, 0);
        EXPECT_EQ(index.transform(4).size, 0);
    }
}

TEST(PayloadIndex, NegativeSizeDamagesItsStreamAndEveryOneBehindIt) {
    struct Row {
        const char* name;
        bool dotNet;
        int32_t first, second, package;   // the stored sizes in stream order
        int damagedFrom;                   // 0: first runtime, 1: second, 2: package
    };
    const Row rows[] = {
        {"9x runtime", false, -8, 20, 30, 0},
        {"NT runtime", false, 10, -20, 30, 1},
        {"package", false, 10, 20, -30, 2},
        {".NET update", true, 20, -10, 30, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConfigBlock block;
        block.dotNetMode = row.dotNet;
        (row.dotNet ? block.streamSizeNT : block.streamSize9X) = row.first;
        (row.dotNet ? block.streamSize9X : block.streamSizeNT) = row.second;
        block.streamSizePackage = row.package;
        block.lengthTable[kFurtherLanguageCount] = 1;
        std::vector<uint8_t> file(200, 0);
        file[100] = 12;   // a length word wherever a backwards skip could land

        PayloadIndex index;
        MemoryByteSource source(file.data(), file.size());
        const int64_t start = 100;
        index.build(source, block, start);
        const StreamEntry entries[] = {
            index.runtime(row.dotNet ? RuntimeKind::RuntimeDotNet : RuntimeKind::Runtime9X),
            index.runtime(row.dotNet ? RuntimeKind::RuntimeDotNetUpdate : RuntimeKind::RuntimeNT), index.package()};
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(entries[i].offset, start) << i;
            if (i >= row.damagedFrom) EXPECT_LT(entries[i].size, 0) << i << ": the copy reports a mismatch";
        }
        EXPECT_EQ(index.transform(1).size, 0) << "no length word behind a damaged size can be trusted";
    }
}

struct VectorSink : ByteSink {
    std::vector<uint8_t> bytes;
    size_t room = SIZE_MAX;
    bool write(const uint8_t* data, int32_t count) override {
        if (bytes.size() + static_cast<size_t>(count) > room) return false;
        bytes.insert(bytes.end(), data, data + count);
        return true;
    }
};

struct CountingProgress : CopyProgress {
    std::vector<int32_t> starts;
    size_t stopAfter = SIZE_MAX;
    bool blockCopied(int32_t blockStart, int32_t, int32_t) override {
        starts.push_back(blockStart);
        return starts.size() < stopAfter;
    }
};

struct Copier {
    CrcState crc{};
    uint8_t buffer[64];
    VectorSink sink;
    CountingProgress progress;
    Copier() { buildCrcTables(crc); }
    CopyReport copy(const std::vector<uint8_t>& file, int32_t size, int32_t* descrambler = nullptr) {
        MemoryByteSource source(file.data(), file.size());
        return copyStream({source, size, descrambler, sink, &progress, buffer, sizeof buffer, crc});
    }
};

TEST(CopyStream, ResultsAndTheirCrcReport) {
    const std::vector<uint8_t> content = Bytes(150, 3);
    const std::vector<uint8_t> good = Stream(content);
    std::vector<uint8_t> flipped = good;
    flipped[100] ^= 1;
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        int32_t size;
        CopyResult result;
        bool trailerRead;
    };
    const Row rows[] = {
        {"intact", good, 154, CopyResult::Copied, true},
        {"flipped byte", flipped, 154, CopyResult::Damaged, true},
        {"trailer missing", std::vector<uint8_t>(good.begin(), good.end() - 2), 154, CopyResult::Damaged, false},
        {"content cut short", std::vector<uint8_t>(good.begin(), good.begin() + 90), 154, CopyResult::Damaged, false},
        {"shorter than a trailer", good, 3, CopyResult::Damaged, false},
        {"negative size", good, -8, CopyResult::Damaged, false},
        {"empty content", Stream({}), 4, CopyResult::Copied, true},
    };
    for (const Row& row : rows) {
        Copier c;
        CopyReport report = c.copy(row.file, row.size);
        EXPECT_EQ(report.result, row.result) << row.name;
        EXPECT_EQ(report.trailerRead, row.trailerRead) << row.name;
        if (row.trailerRead) EXPECT_EQ(report.storedCrc, Crc(row.size == 4 ? std::vector<uint8_t>{} : content)) << row.name;
    }
    Copier c;
    CopyReport report = c.copy(flipped, 154);
    std::vector<uint8_t> damaged(flipped.begin(), flipped.end() - 4);
    EXPECT_EQ(report.computedCrc, Crc(damaged));
    EXPECT_EQ(c.sink.bytes, damaged) << "the sink gets what was read, damage included";
    EXPECT_EQ(c.progress.starts, (std::vector<int32_t>{0, 64, 128}));
}

TEST(CopyStream, DescramblesWithTheGivenStateWhateverTheBlockSize) {
    const std::vector<uint8_t> content = Bytes(201, 9);
    std::vector<uint8_t> scrambled = content;
    int32_t writer = 4711;
    descrambleBlock(writer, scrambled.data(), 200);   // whole words first, the tail last
    descrambleBlock(writer, scrambled.data() + 200, 1);
    std::vector<uint8_t> file = scrambled;
    Put32(file, Crc(content));

    Copier c;
    int32_t reader = 4711;
    CopyReport report = c.copy(file, static_cast<int32_t>(file.size()), &reader);
    EXPECT_EQ(report.result, CopyResult::Copied);
    EXPECT_EQ(c.sink.bytes, content);
    EXPECT_EQ(reader, writer) << "the generator runs on as far as the writer's";
}

TEST(CopyStream, SinkRefusalAndCancelEndTheCopy) {
    const std::vector<uint8_t> file = Stream(Bytes(200, 1));
    Copier full;
    full.sink.room = 100;
    EXPECT_EQ(full.copy(file, 204).result, CopyResult::WriteFailed);
    EXPECT_EQ(full.sink.bytes.size(), 64u);

    Copier cancel;
    cancel.progress.stopAfter = 2;
    EXPECT_EQ(cancel.copy(file, 204).result, CopyResult::Cancelled);
    EXPECT_EQ(cancel.sink.bytes.size(), 128u) << "the block that brought the Cancel is written";
}

}  // namespace
}  // namespace vexa
