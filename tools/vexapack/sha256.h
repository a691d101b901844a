#pragma once
// SHA-256 (FIPS 180-4), fed in pieces of any length; for the digests that
// `vexapack inspect --json` prints beside the CRC-32 of each stream.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vexapack {

class Sha256 {
public:
    Sha256();
    void add(const void* data, size_t length);
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    std::string finishHex();

private:
    void compress(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_ = {};
    size_t pendingLength_ = 0;
    uint64_t totalBytes_ = 0;
};

}  // namespace vexapack
