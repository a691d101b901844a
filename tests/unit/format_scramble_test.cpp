#include <gtest/gtest.h>

#include <cstring>

#include "format/scramble.h"
#include "vexapack_fixture.h"

namespace {

TEST(ScrambleGenerator, PublishedValuesOfTheMinimalStandard) {
    int32_t state = 1;
    EXPECT_EQ(vexa::nextScrambleValue(state), 48271);
    EXPECT_EQ(vexa::nextScrambleValue(state), 182605794);
    EXPECT_EQ(vexa::nextScrambleValue(state), 1291394886);
    for (int i = 4; i <= 10000; ++i) vexa::nextScrambleValue(state);
    EXPECT_EQ(state, 399268537);

    // The largest state stays in range (Schrage's form needs no 64-bit product).
    state = 2147483646;
    int32_t next = vexa::nextScrambleValue(state);
    EXPECT_GE(next, 1);
    EXPECT_LE(next, 2147483646);
    EXPECT_EQ(next, static_cast<int32_t>(48271LL * 2147483646 % 2147483647));
}

int32_t stepsFrom(int32_t start, int32_t end) {
    int32_t state = start;
    for (int32_t steps = 0; steps < 100000; ++steps) {
        if (state == end) return steps;
        vexa::nextScrambleValue(state);
    }
    return -1;
}

TEST(DescrambleBlock, WordsThenTailBytes) {
    struct Case {
        int32_t count;
        int32_t outputs;
    };
    const Case cases[] = {{0, 0}, {-3, 0}, {1, 1}, {4, 1}, {5, 2}, {7, 4}, {8, 2}, {65536, 16384}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.count > 0 ? c.count : 1, 0);
        int32_t state = vexa::kScrambleSeed;
        vexa::descrambleBlock(state, data.data(), c.count);
        EXPECT_EQ(stepsFrom(vexa::kScrambleSeed, state), c.outputs) << "count " << c.count;
    }

    // 7 zero bytes: the first word is the first output, little-endian; each
    // tail byte is (output % 255) + 1, never 0.
    uint8_t data[7] = {};
    int32_t state = 1;
    vexa::descrambleBlock(state, data, 7);
    const uint8_t expected[7] = {static_cast<uint8_t>(48271), static_cast<uint8_t>(48271 >> 8), 0, 0,
                                 static_cast<uint8_t>(182605794 % 255 + 1), static_cast<uint8_t>(1291394886 % 255 + 1),
                                 0};
    EXPECT_EQ(0, std::memcmp(data, expected, 6));
    EXPECT_NE(data[6], 0);
}

TEST(DescrambleBlock, TwiceFromTheSameStateRestores) {
    const std::vector<uint8_t> original = vexatest::randomBytes(65541, 3);
    std::vector<uint8_t> data = original;
    int32_t first = vexa::kScrambleSeed, second = vexa::kScrambleSeed;
    vexa::descrambleBlock(first, data.data(), 65536);
    vexa::descrambleBlock(first, data.data() + 65536, 5);
    EXPECT_NE(data, original);
    vexa::descrambleBlock(second, data.data(), 65536);
    vexa::descrambleBlock(second, data.data() + 65536, 5);
    EXPECT_EQ(data, original);
    EXPECT_EQ(first, second);
    EXPECT_EQ(stepsFrom(vexa::kScrambleSeed, first), 16384 + 2);
}

TEST(ScramblePassword, UpperCasesOnlyAsciiLettersThenScrambles) {
    char typed[] = "se\xE9-cret";
    char stored[] = "SE\xE9-CRET";
    int32_t typedState = vexa::kScrambleSeed, storedState = vexa::kScrambleSeed;
    vexa::scramblePassword(typedState, typed, 8);
    vexa::scramblePassword(storedState, stored, 8);
    EXPECT_EQ(0, std::memcmp(typed, stored, 8));

    char other[] = "SE\xC9-CRET";   // the upper-case form of the byte 0xE9 is not folded
    int32_t otherState = vexa::kScrambleSeed;
    vexa::scramblePassword(otherState, other, 8);
    EXPECT_NE(0, std::memcmp(other, stored, 8));

    char five[] = "abcde";
    int32_t state = vexa::kScrambleSeed;
    vexa::scramblePassword(state, five, 5);
    EXPECT_EQ(stepsFrom(vexa::kScrambleSeed, state), 2);
}

}  // namespace
