#include "format/pe_security.h"

#include "format/little_endian.h"
#include "format/payload_layout.h"

namespace vexa {

namespace {

constexpr int64_t kLfanewOffset = 60;
constexpr int64_t kMagicOffset = 24;             // from the PE signature: the optional header's first field
constexpr int64_t kDirectoryCountOffset = 116;   // NumberOfRvaAndSizes of a 32-bit optional header
constexpr int64_t kFirstDirectoryOffset = 120;
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint16_t kPe32Magic = 0x10B;

}  // namespace

CertificateTable certificateTableOf(const uint8_t* probe, int64_t probeSize) {
    CertificateTable table;
    if (probeSize < kLfanewOffset + 4 || probe[0] != 'M' || probe[1] != 'Z') return table;
    // 64-bit offsets: an e_lfanew near 2^32 must not wrap back into the probe.
    const int64_t pe = loadLittleEndian32(probe + kLfanewOffset);
    const int64_t entry = pe + kFirstDirectoryOffset + 8 * int64_t{kSecurityDirectory};
    if (entry + 8 > probeSize) return table;
    if (probe[pe] != 'P' || probe[pe + 1] != 'E' || probe[pe + 2] != 0 || probe[pe + 3] != 0) return table;
    if (loadLittleEndian16(probe + pe + kMagicOffset) != kPe32Magic) return table;
    if (loadLittleEndian32(probe + pe + kDirectoryCountOffset) <= kSecurityDirectory) return table;
    table.offset = loadLittleEndian32(probe + entry);
    table.size = loadLittleEndian32(probe + entry + 4);
    return table;
}

CertificateTable readCertificateTable(ByteSource& source, uint8_t* probe) {
    const int64_t here = source.position();
    CertificateTable table;
    if (here >= 0 && source.seekTo(0)) {
        int32_t got = source.read(probe, kHeaderProbeSize);
        if (got > 0) table = certificateTableOf(probe, got);
    }
    if (here < 0 || !source.seekTo(here)) return CertificateTable{};
    return table;
}

int64_t sizeBeforeSigning(int64_t fileSize, const CertificateTable& table) {
    if (!table.present()) return fileSize;
    // Both words are 32-bit, so their sum cannot overflow 64 bits.
    const int64_t end = int64_t{table.offset} + int64_t{table.size};
    return end == fileSize ? int64_t{table.offset} : fileSize;
}

}  // namespace vexa
