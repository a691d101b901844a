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
constexpr uint32_t kCertificateHeaderSize = 8;   // dwLength, wRevision, wCertificateType
// Signing writes one entry (nested signatures live inside its PKCS#7); the
// bound keeps a table of tiny entries from costing a read each.
constexpr int kMostCertificateEntries = 8;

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

SignatureFit signatureFit(ByteSource& file, const CertificateTable& table) {
    if (!table.present()) return SignatureFit::NotSigned;
    // Both words are 32-bit, so their sum cannot overflow 64 bits.
    if (int64_t{table.offset} + int64_t{table.size} != file.size()) return SignatureFit::NotAtEnd;
    const int64_t here = file.position();
    uint64_t filled = 0;
    for (int entries = 0; filled < table.size && entries < kMostCertificateEntries; ++entries) {
        uint8_t header[kCertificateHeaderSize];
        if (table.size - filled < kCertificateHeaderSize || !file.seekTo(int64_t{table.offset} + int64_t(filled)) ||
            !file.readExact(header, static_cast<int32_t>(sizeof header)))
            break;
        const uint32_t length = loadLittleEndian32(header);
        if (length < kCertificateHeaderSize || length > table.size - filled) break;
        filled += (uint64_t{length} + 7) & ~uint64_t{7};
    }
    file.seekTo(here);
    return filled == table.size ? SignatureFit::Appended : SignatureFit::EntriesDisagree;
}

int64_t sizeBeforeSigning(ByteSource& file, const CertificateTable& table) {
    return signatureFit(file, table) == SignatureFit::Appended ? int64_t{table.offset} : file.size();
}

}  // namespace vexa
