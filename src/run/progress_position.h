#pragma once
// The progress bar position (0 to 100 for a count within its total) of a
// stream copy or a download: done * 10 / (total / 10), divisor first, with
// truncating division.
//
// Exact in 32 bits, without the 64-bit division of libgcc: with
// done = q * d + r (d = total / 10, r the remainder, of done's sign),
// done * 10 / d is q * 10 + r * 10 / d, as q * 10 * d and r * 10 never
// differ in sign. r * 10 cannot overflow: |r| < d <= INT32_MAX / 10. Only
// q * 10 can, for a done far above its total, and is then taken modulo 2^32
// (unsigned), as the conversion of the 64-bit quotient to int was.

#include <cstdint>

namespace vexa {

inline int progressPosition(int32_t done, int32_t total) {
    const int32_t divisor = total / 10;
    if (divisor <= 0) return 0;
    const int32_t whole = done / divisor;
    const int32_t rest = done % divisor;
    return static_cast<int>(static_cast<uint32_t>(whole) * 10u + static_cast<uint32_t>(rest * 10 / divisor));
}

}  // namespace vexa
