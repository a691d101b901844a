#include "pe/signature_info.h"

#include <vector>

#include "format/little_endian.h"

#if VEXAPACK_WITH_OPENSSL
#include <openssl/crypto.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#endif

namespace vexapack {

namespace {

constexpr uint16_t kPkcsSignedData = 0x0002;    // WIN_CERT_TYPE_PKCS_SIGNED_DATA
constexpr int32_t kCertificateHeaderSize = 8;   // dwLength, wRevision, wCertificateType
constexpr uint32_t kLargestCertificate = 1 << 20;

// The subject of the first signer of a PKCS#7 SignedData, empty when it
// cannot be read.
std::string signerOf(const std::vector<uint8_t>& der) {
#if VEXAPACK_WITH_OPENSSL
    const unsigned char* next = der.data();
    PKCS7* signedData = d2i_PKCS7(nullptr, &next, static_cast<long>(der.size()));
    if (!signedData) return "";
    std::string subject;
    STACK_OF(X509)* signers = PKCS7_get0_signers(signedData, nullptr, 0);
    if (signers && sk_X509_num(signers) > 0) {
        char* line = X509_NAME_oneline(X509_get_subject_name(sk_X509_value(signers, 0)), nullptr, 0);
        if (line) subject = line;
        OPENSSL_free(line);
    }
    sk_X509_free(signers);
    PKCS7_free(signedData);
    return subject;
#else
    (void)der;
    return "";
#endif
}

}  // namespace

std::string describeSignature(vexa::ByteSource& source, const vexa::CertificateTable& table, int64_t fileSize) {
    if (!table.present()) return "not signed";
    const std::string where =
        std::to_string(table.size) + "-byte certificate table at offset " + std::to_string(table.offset);
    if (vexa::sizeBeforeSigning(fileSize, table) == fileSize)
        return "damaged: a " + where + " that does not end the file (" + std::to_string(fileSize) + " bytes)";
    uint8_t header[kCertificateHeaderSize] = {};
    const int64_t here = source.position();
    bool read = table.size >= kCertificateHeaderSize && source.seekTo(table.offset) &&
                source.readExact(header, kCertificateHeaderSize);
    const uint32_t length = vexa::loadLittleEndian32(header);
    std::vector<uint8_t> der;
    if (read && length > kCertificateHeaderSize && length <= table.size && length <= kLargestCertificate) {
        der.resize(length - kCertificateHeaderSize);
        if (!source.readExact(der.data(), static_cast<int32_t>(der.size()))) der.clear();
    }
    source.seekTo(here);
    if (!read) return "damaged: a " + where + " too short for a certificate";
    if (vexa::loadLittleEndian16(header + 6) != kPkcsSignedData)
        return "signed (a certificate of another type, " + where + ")";
    const std::string signer = der.empty() ? "" : signerOf(der);
    return "signed (Authenticode, " + where + "; signer " + (signer.empty() ? "not read" : signer) +
           "; not verified)";
}

}  // namespace vexapack
