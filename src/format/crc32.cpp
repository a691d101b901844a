/*
 * Keeps a running CRC-32 in a CrcState, whose register stays uncomplemented between calls while
 * each update returns the complement. Data can therefore arrive in pieces, through any mix of the
 * update routines. buildCrcTables has to run first, because the table loops index what it fills.
 */
#include "format/crc32.h"

#include "format/crc32_fold.h"
#include "format/little_endian.h"

namespace vexa {

void buildCrcTables(CrcState& crc) {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ kCrcPolynomial : r >> 1;
        crc.table[0][i] = r;
    }
    // table[k][i] is the register after byte i followed by k zero bytes.
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t previous = crc.table[k - 1][i];
            // Pushes one more zero byte through the register: table[0][1] is 0x77073096, so
            // table[1][1] is table[0][0x96] ^ 0x00770730.
            crc.table[k][i] = crc.table[0][previous & 0xFF] ^ (previous >> 8);
        }
    crc.built = true;
    resetCrc(crc);
}

void resetCrc(CrcState& crc) { crc.crcRegister = 0xFFFFFFFFu; }

uint32_t updateCrcBytewise(CrcState& crc, const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t r = crc.crcRegister;
    for (size_t i = 0; i < length; ++i) r = crc.table[0][(r ^ bytes[i]) & 0xFF] ^ (r >> 8);
    crc.crcRegister = r;
    return ~r;
}

uint32_t updateCrcSliced(CrcState& crc, const void* data, size_t length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t (*t)[256] = crc.table;
    uint32_t r = crc.crcRegister;
    while (length >= 8) {
        uint32_t low = loadLittleEndian32(bytes) ^ r;
        uint32_t high = loadLittleEndian32(bytes + 4);
        // The first of the eight bytes has seven behind it and takes table 7; the last takes table
        // 0. The register overlaps only the first four bytes, so it is mixed into low alone.
        r = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
            t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        bytes += 8;
        length -= 8;
    }
    while (length-- > 0) r = t[0][(r ^ *bytes++) & 0xFF] ^ (r >> 8);
    crc.crcRegister = r;
    return ~r;
}

uint32_t updateCrc(CrcState& crc, const void* data, size_t length) {
    // Carry-less multiplication where the processor has it: several times
    // the tables' speed. The rest, and older processors, take the tables.
    static const bool folding = crcFoldingAvailable();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (folding && length >= kCrcFoldMinimum) {
        // Folding takes whole 16-byte blocks: of 100 bytes it gets 96, and the tables finish the
        // last 4 from the same raw register.
        size_t folded = length & ~size_t{15};
        crc.crcRegister = foldCrc(crc.crcRegister, bytes, folded);
        bytes += folded;
        length -= folded;
    }
    return updateCrcSliced(crc, bytes, length);
}

uint32_t UpdateCRC(CrcState& crc, const void* data, uint32_t length) {
    if (data == nullptr) {
        resetCrc(crc);
        return 0;
    }
    return updateCrc(crc, data, length);
}

}  // namespace vexa
