#pragma once
// CRC-32 by carry-less multiplication (PCLMULQDQ folding, as in Intel's
// "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ"), on x86
// processors that have it. The results equal the table-driven definition.

#include <cstddef>
#include <cstdint>

namespace vexa {

constexpr size_t kCrcFoldMinimum = 64;   // the folding needs at least this much, in 16-byte steps

// True when this processor can run foldCrc.
bool crcFoldingAvailable();

// Feeds length bytes (at least kCrcFoldMinimum, a multiple of 16) into the
// register value (not complemented) and returns the new register.
uint32_t foldCrc(uint32_t crcRegister, const uint8_t* data, size_t length);

}  // namespace vexa
