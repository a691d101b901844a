/*
 * Sums up a setup's certificate table in one phrase, from its place in the file and the type in
 * its first header.
 */
#include "signature_info.h"

#include "format/little_endian.h"

namespace vexapack {

namespace {

constexpr uint16_t kPkcsSignedData = 0x0002;   // WIN_CERT_TYPE_PKCS_SIGNED_DATA
constexpr int32_t kCertificateHeaderSize = 8;  // dwLength, wRevision, wCertificateType

}  // namespace

std::string describeSignature(vexa::ByteSource& source, const vexa::CertificateTable& table, int64_t fileSize) {
    if (!table.present()) return "not signed";
    const std::string where =
        std::to_string(table.size) + "-byte certificate table at offset " + std::to_string(table.offset);
    // An unchanged size means that no table could be taken off the end of the file, so the table
    // is misplaced.
    if (vexa::sizeBeforeSigning(fileSize, table) == fileSize)
        return "damaged: a " + where + " that does not end the file (" + std::to_string(fileSize) + " bytes)";
    uint8_t header[kCertificateHeaderSize] = {};
    // The caller's read position is put back even after a failed read.
    const int64_t here = source.position();
    bool read = source.seekTo(table.offset) && source.readExact(header, kCertificateHeaderSize);
    source.seekTo(here);
    if (!read || table.size < kCertificateHeaderSize) return "damaged: a " + where + " too short for a certificate";
    // The type follows the four-byte length and the two-byte revision, hence offset 6.
    const bool authenticode = vexa::loadLittleEndian16(header + 6) == kPkcsSignedData;
    return std::string(authenticode ? "signed (Authenticode, " : "signed (a certificate of another type, ") + where +
           "; signer not read, not verified)";
}

}  // namespace vexapack
