#pragma once
// The payload scrambling generator: Park-Miller's minimal standard generator
// (multiplier 48271, modulus 2^31 - 1) in Schrage's form, so no step needs a
// 64-bit product. Scrambling and descrambling are the same XOR, so vexapack
// (which scrambles) and the launcher (which descrambles) share this code.
//
// A locked payload is scrambled from kScrambleSeed: first the upper-cased
// password, then, continuing with the state the password left, the package
// stream and then every transform stream (each transform from the state that
// the password and the package left). A stream is scrambled block by block as
// it is read or written; only a block's count % 4 tail bytes take an output of
// their own, so every cut into blocks of a multiple of four bytes gives the
// same bytes (the launcher reads 1 MiB blocks, vexapack 64 KiB ones) and only
// the stream's last block can have a tail.

#include <cstdint>

#ifndef VEXA_SCRAMBLE_SEED
#error "VEXA_SCRAMBLE_SEED must be set by the build (see the top-level CMakeLists.txt)"
#endif

namespace vexa {

constexpr int32_t kScrambleModulus = 0x7FFFFFFF;   // 2^31 - 1
constexpr int32_t kScrambleSeed = VEXA_SCRAMBLE_SEED;
static_assert(kScrambleSeed > 0 && kScrambleSeed < kScrambleModulus, "the seed must lie in 1 .. 2^31 - 2");

// One generator step: state becomes 48271 * state mod (2^31 - 1); returns it.
int32_t nextScrambleValue(int32_t& state);

// XORs count bytes in place: each whole 4-byte little-endian word with one
// output, each of the count % 4 tail bytes with (output % 255) + 1. Uses
// count / 4 + count % 4 outputs; a count of 0 or less does nothing.
void descrambleBlock(int32_t& state, uint8_t* data, int32_t count);

// The password form that the block stores and the password dialog compares:
// ASCII a-z upper-cased in place (every other byte kept), then scrambled.
// The caller sets state to kScrambleSeed first.
void scramblePassword(int32_t& state, char* text, int32_t length);

}  // namespace vexa
