#pragma once
// CRC-32 of PKZIP and zlib: reflected, polynomial 0xEDB88320, register preset
// to all ones, result complemented. The tables live in a CrcState (the
// launcher keeps its one with the payload's streams, vexapack keeps its own).
//
// The byte-at-a-time table is table[0]; the slicing tables 1..7 let the fast
// path take eight bytes per step and give exactly the same result.

#include <cstddef>
#include <cstdint>


namespace vexa {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;

struct CrcState {
    uint32_t table[8][256];   // slicing-by-8 tables; table[0] is the classic byte table
    uint32_t crcRegister;
    bool built;
};

// Fills all tables and presets the register.
void buildCrcTables(CrcState& crc);

// Presets the register to all ones (the CRC of nothing is then 0).
void resetCrc(CrcState& crc);

// Feeds length bytes into the register; returns the CRC-32 of everything fed
// since the last reset: carry-less folding where the processor has it,
// else slicing-by-8.
uint32_t updateCrc(CrcState& crc, const void* data, size_t length);

// The same through the slicing tables only (eight bytes per step).
uint32_t updateCrcSliced(CrcState& crc, const void* data, size_t length);

// The same, one byte per step through table[0]: the definition, kept for the
// tests that hold the fast path to it.
uint32_t updateCrcBytewise(CrcState& crc, const void* data, size_t length);

// The exported accumulator's contract: data null resets and returns 0;
// otherwise feeds length bytes and returns the CRC so far.
uint32_t UpdateCRC(CrcState& crc, const void* data, uint32_t length);

}  // namespace vexa
