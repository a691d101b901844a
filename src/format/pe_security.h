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

// Whether the table stands where signing puts it: at the end of the file,
// filled exactly by its certificate entries, each one's dwLength rounded up
// to 8 bytes, as Windows' strict check of a signature requires: bytes
// appended inside a grown table, or a dwLength that disagrees with the
// directory, are EntriesDisagree. The position of file is restored.
enum class SignatureFit { NotSigned, Appended, NotAtEnd, EntriesDisagree };
SignatureFit signatureFit(ByteSource& file, const CertificateTable& table);

// The file's size without a table that fits as signing appends it; the
// whole size when there is none or it does not fit, which signing never
// gives.
int64_t sizeBeforeSigning(ByteSource& file, const CertificateTable& table);

}  // namespace vexa
