#pragma once
// SHA-256 (FIPS 180-4), fed in pieces of any length. One implementation for
// both users: vexapack prints and pins the digests of runtimes, the launcher
// compares a downloaded runtime with its pin. No allocation, no library.

#include <cstddef>
#include <cstdint>

namespace vexa {

constexpr size_t kSha256Size = 32;

class Sha256 {
public:
    Sha256();
    void add(const void* data, size_t length);
    // The digest; the object is spent afterwards.
    void finish(uint8_t (&digest)[kSha256Size]);

private:
    void compress(const uint8_t* block);

    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingLength_ = 0;
    uint64_t totalBytes_ = 0;
};

// 64 lower-case hex digits and a NUL.
void sha256Hex(const uint8_t (&digest)[kSha256Size], char (&hex)[2 * kSha256Size + 1]);
// Reads exactly 64 hex digits (either case) into digest; false otherwise.
bool parseSha256Hex(const char* text, uint8_t (&digest)[kSha256Size]);

}  // namespace vexa
