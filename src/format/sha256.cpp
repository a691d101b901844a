/*
 * Hashes a byte stream in 64-byte blocks: add gathers input in pending_ and has compress fold it
 * into state_ whenever the buffer fills, and finish sends its padding through add too before
 * writing state_ out. The state, fill level and byte total persist between calls, so where the
 * input is split does not change the digest. The hex functions work on finished digests and share
 * nothing with the class but the size.
 */
#include "format/sha256.h"

#include <cstring>

namespace vexa {

namespace {

constexpr uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// count must lie in 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr uint32_t rotateRight(uint32_t value, int count) { return value >> count | value << (32 - count); }

}  // namespace

namespace {

constexpr uint32_t initialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

}  // namespace

Sha256::Sha256() { std::memcpy(state_, initialState, sizeof state_); }

// The working variables a..h stand in v[0..7] and move down one place per
// round: a rolled loop, because the launcher carries this code in its few
// pages and hashes only a runtime or two.
void Sha256::compress(const uint8_t* block) {
    uint32_t w[64];
    uint32_t v[8];
    std::memcpy(v, state_, sizeof v);
    for (int i = 0; i < 64; ++i) {
        if (i < 16) {
            // Big-endian on any host: bytes 61 62 63 80 give 0x61626380.
            const uint8_t* word = block + 4 * i;
            w[i] = static_cast<uint32_t>(word[0]) << 24 | static_cast<uint32_t>(word[1]) << 16 |
                   static_cast<uint32_t>(word[2]) << 8 | word[3];
        } else {
            const uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        const uint32_t a = v[0], e = v[4];
        const uint32_t t1 = v[7] + (rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25)) +
                            ((e & v[5]) ^ (~e & v[6])) + roundConstants[i] + w[i];
        const uint32_t t2 = (rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22)) +
                            ((a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]));
        // Runs from the top down so that each value is read before it is overwritten. v[4] then
        // holds the old v[3], to which t1 is added.
        for (int j = 7; j > 0; --j) v[j] = v[j - 1];
        v[4] += t1;
        v[0] = t1 + t2;
    }
    for (int j = 0; j < 8; ++j) state_[j] += v[j];
}

void Sha256::add(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    totalBytes_ += length;
    while (length > 0) {
        // pendingLength_ is below 64 between calls, so room is at least 1 and the loop advances.
        // With 10 bytes pending, 100 more are taken as 54, which completes a block, and 46, which
        // stay pending.
        const size_t room = sizeof pending_ - pendingLength_;
        const size_t take = length < room ? length : room;
        std::memcpy(pending_ + pendingLength_, bytes, take);
        pendingLength_ += take;
        bytes += take;
        length -= take;
        if (pendingLength_ == sizeof pending_) {
            compress(pending_);
            pendingLength_ = 0;
        }
    }
}

void Sha256::finish(uint8_t (&digest)[kSha256Size]) {
    // Taken before the padding, because add counts those bytes in totalBytes_ as well.
    const uint64_t bits = totalBytes_ * 8;
    // 0x80, then zeros up to the 8 bytes of the length at the block's end.
    uint8_t padding = 0x80;
    // The 0x80 is needed even when 56 bytes are already pending; the loop then runs through the
    // block's end and adds 64 bytes. With 55 pending it adds one.
    do {
        add(&padding, 1);
        padding = 0;
    } while (pendingLength_ != 56);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // Fills the block to 64 bytes, so add compresses it and state_ is final.
    add(length, 8);
    for (size_t i = 0; i < kSha256Size; ++i) digest[i] = static_cast<uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
}

void sha256Hex(const uint8_t (&digest)[kSha256Size], char (&hex)[2 * kSha256Size + 1]) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < kSha256Size; ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    hex[2 * kSha256Size] = '\0';
}

namespace {

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only after the digit test: the bit would turn control characters 0x10 to 0x19 into digits.
    c = static_cast<char>(c | 0x20);   // A-F as a-f
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// On false, digest may already be partly overwritten.
bool parseSha256Hex(const char* text, uint8_t (&digest)[kSha256Size]) {
    for (size_t i = 0; i < 2 * kSha256Size; ++i) {
        const int value = hexDigitValue(text[i]);
        if (value < 0) return false;   // also the NUL of a short text
        // The high digit replaces the whole byte, so old content does not matter: "a3" stores
        // 0xa0, then 0xa3.
        digest[i / 2] = static_cast<uint8_t>(i % 2 ? digest[i / 2] | value : value << 4);
    }
    return text[2 * kSha256Size] == '\0';
}

}  // namespace vexa
