#include "format/scramble.h"

namespace vexa {

namespace {

constexpr int32_t kMultiplier = 48271;
constexpr int32_t kQuotient = 44488;    // kScrambleModulus / kMultiplier
constexpr int32_t kRemainder = 3399;    // kScrambleModulus % kMultiplier

static_assert(kMultiplier * kQuotient + kRemainder == kScrambleModulus);

}  // namespace

int32_t nextScrambleValue(int32_t& state) {
    int32_t next = kMultiplier * (state % kQuotient) - kRemainder * (state / kQuotient);
    if (next < 0) next += kScrambleModulus;
    state = next;
    return next;
}

void descrambleBlock(int32_t& state, uint8_t* data, int32_t count) {
    if (count <= 0) return;
    int32_t words = count / 4;
    for (int32_t i = 0; i < words; ++i, data += 4) {
        // Byte by byte, so the word is little-endian on any host.
        uint32_t output = static_cast<uint32_t>(nextScrambleValue(state));
        data[0] ^= static_cast<uint8_t>(output);
        data[1] ^= static_cast<uint8_t>(output >> 8);
        data[2] ^= static_cast<uint8_t>(output >> 16);
        data[3] ^= static_cast<uint8_t>(output >> 24);
    }
    for (int32_t i = 0; i < count % 4; ++i)
        data[i] ^= static_cast<uint8_t>(nextScrambleValue(state) % 255 + 1);
}

void scramblePassword(int32_t& state, char* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 32);
    descrambleBlock(state, reinterpret_cast<uint8_t*>(text), length);
}

}  // namespace vexa
