#pragma once
// The Authenticode certificate table of a PE file: data directory 4 of the
// optional header, whose "RVA" is a file offset. Signing appends the table to
// the end of the file after the build, so the size that the build recorded is
// the size without it.

#include <cstdint>

#include "format/byte_source.h"

namespace vexa {

struct CertificateTable {
    uint32_t offset = 0;   // file offset; 0 with size 0: the file is not signed
    uint32_t size = 0;

    bool present() const { return offset != 0 && size != 0; }
};

// The security directory in the first probeSize bytes of a PE32 file; an
// empty table when the header is not a PE32 one or has no such directory.
CertificateTable certificateTableOf(const uint8_t* probe, int64_t probeSize);

// Reads the header at the start of source into probe (kHeaderProbeSize
// bytes) and returns its security directory; the position is restored.
CertificateTable readCertificateTable(ByteSource& source, uint8_t* probe);

// The file's size without a certificate table that ends exactly at the end
// of the file; the whole size when there is none, or when the directory names
// bytes elsewhere (inside the file or beyond it), which signing never does.
int64_t sizeBeforeSigning(int64_t fileSize, const CertificateTable& table);

}  // namespace vexa
