/*
 * Checks the CRC-32 code against known check values, then its fast update functions against the
 * bytewise one. The running CRC and the lookup tables share one CrcState, so the tables are built
 * once and each new computation starts with a reset. UpdateCRC takes a null pointer as that reset,
 * while the other functions rely on resetCrc.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "format/crc32.h"
#include "vexapack_fixture.h"

namespace {

std::unique_ptr<vexa::CrcState> builtCrc() {
    auto crc = std::make_unique<vexa::CrcState>();
    vexa::buildCrcTables(*crc);
    return crc;
}

// Resets first, so the result depends on this text alone even when the state has just computed
// another one.
uint32_t crcOf(vexa::CrcState& crc, const char* text) {
    vexa::UpdateCRC(crc, nullptr, 0);
    return vexa::UpdateCRC(crc, text, static_cast<uint32_t>(std::strlen(text)));
}

TEST(Crc32, KnownValuesAndTheAccumulatorContract) {
    auto crc = builtCrc();
    EXPECT_EQ(crc->table[0][0], 0u);
    EXPECT_EQ(crc->table[0][1], 0x77073096u);
    EXPECT_EQ(crc->table[0][255], 0x2D02EF8Du);

    EXPECT_EQ(vexa::UpdateCRC(*crc, nullptr, 12345), 0u);   // reset ignores the length
    EXPECT_EQ(crcOf(*crc, "123456789"), 0xCBF43926u);
    EXPECT_EQ(crcOf(*crc, "abc"), 0x352441C2u);

    // Splitting the nine digits 5 + 4 must give the same CRC as one call, because the running
    // value carries over between calls.
    vexa::UpdateCRC(*crc, nullptr, 0);
    vexa::UpdateCRC(*crc, "12345", 5);
    EXPECT_EQ(vexa::UpdateCRC(*crc, "6789", 4), 0xCBF43926u);
    EXPECT_EQ(vexa::UpdateCRC(*crc, "", 0), 0xCBF43926u);    // length 0: the CRC so far, unchanged
}

// The fast paths (folding where the processor has it, and slicing) must
// agree with the byte-at-a-time definition for every length and alignment,
// also when the data arrives in odd pieces.
TEST(Crc32, FastPathsAgreeWithTheTableDefinition) {
    using Update = uint32_t (*)(vexa::CrcState&, const void*, size_t);
    const std::vector<uint8_t> data = vexatest::randomBytes(70000, 7);
    struct Case {
        size_t offset, length, piece;
    };
    // Offset plus length must stay within the 70000 bytes of data, and piece must not be 0 or the
    // loop below would not advance.
    const Case cases[] = {{0, 0, 1},      {0, 1, 1},         {1, 7, 7},        {3, 8, 8},      {5, 9, 3},
                          {0, 15, 15},    {7, 64, 5},        {9, 64, 64},      {4, 80, 80},    {6, 127, 127},
                          {1, 65536, 65536}, {0, 65540, 65540}, {2, 69990, 4097}, {0, 70000, 13}};
    for (Update update : {Update{vexa::updateCrc}, Update{vexa::updateCrcSliced}}) {
        auto fast = builtCrc();
        auto slow = builtCrc();
        for (const Case& c : cases) {
            vexa::resetCrc(*fast);
            vexa::resetCrc(*slow);
            uint32_t expected = vexa::updateCrcBytewise(*slow, data.data() + c.offset, c.length);
            // Gives got a value for the first case, whose length of 0 skips the loop.
            uint32_t got = update(*fast, data.data(), 0);
            // The last piece is cut to what remains: 70000 bytes in pieces of 13 make 5384 full
            // pieces and one of 8.
            for (size_t done = 0; done < c.length; done += c.piece)
                got = update(*fast, data.data() + c.offset + done, std::min(c.piece, c.length - done));
            EXPECT_EQ(got, expected) << (update == vexa::updateCrc ? "updateCrc" : "sliced") << " offset " << c.offset
                                     << " length " << c.length << " piece " << c.piece;
        }
    }
}

}  // namespace
