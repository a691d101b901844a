/*
 * Sorts a file's certificate table into one of the signature states and words the result.
 * signatureOf does the reading: it asks vexa::signatureFit how the table sits in the file, reads
 * the first certificate's header, and hands the bytes behind it to signerOf only when the type is
 * PKCS#7 signed data. describeSignature turns the result into a sentence and signatureStateName
 * into a fixed word. A signer that cannot be read does not change the state; it only leaves the
 * name empty.
 */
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
    // d2i_PKCS7 advances the pointer it is given, so it works on this separate variable.
    const unsigned char* next = der.data();
    PKCS7* signedData = d2i_PKCS7(nullptr, &next, static_cast<long>(der.size()));
    if (!signedData) return "";
    std::string subject;
    // The certificates in this list still belong to signedData. The subject is therefore copied
    // into a std::string before PKCS7_free, and sk_X509_free releases the list alone.
    STACK_OF(X509)* signers = PKCS7_get0_signers(signedData, nullptr, 0);
    if (signers && sk_X509_num(signers) > 0) {
        // With a null buffer the function allocates the line itself, hence the OPENSSL_free, which
        // accepts null.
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

SignatureInfo signatureOf(vexa::ByteSource& source, const vexa::CertificateTable& table, int64_t fileSize) {
    SignatureInfo info;
    info.table = table;
    if (!table.present()) return info;
    const vexa::SignatureFit fit = vexa::signatureFit(source, table);
    if (fit != vexa::SignatureFit::Appended) {
        info.state = fit == vexa::SignatureFit::NotAtEnd ? SignatureState::Misplaced : SignatureState::Unfilled;
        return info;
    }
    uint8_t header[kCertificateHeaderSize] = {};
    const int64_t here = source.position();
    // The size test comes first, so a table shorter than one header is never read as a
    // certificate.
    bool read = table.size >= kCertificateHeaderSize && source.seekTo(table.offset) &&
                source.readExact(header, kCertificateHeaderSize);
    const uint32_t length = vexa::loadLittleEndian32(header);
    std::vector<uint8_t> der;
    // The stored length includes the 8-byte header, so a length of 1000 leaves 992 bytes of PKCS#7
    // data. A length beyond the table or above 1 MiB leaves der empty: the file still counts as
    // Authenticode, with its signer "not read".
    if (read && length > kCertificateHeaderSize && length <= table.size && length <= kLargestCertificate) {
        der.resize(length - kCertificateHeaderSize);
        if (!source.readExact(der.data(), static_cast<int32_t>(der.size()))) der.clear();
    }
    // The position goes back before the results are judged, so the early returns below restore it
    // too.
    source.seekTo(here);
    if (!read) {
        info.state = SignatureState::TooShort;
        return info;
    }
    if (vexa::loadLittleEndian16(header + 6) != kPkcsSignedData) {
        info.state = SignatureState::OtherCertificate;
        return info;
    }
    info.state = SignatureState::Authenticode;
    if (!der.empty()) info.signer = signerOf(der);
    return info;
}

std::string describeSignature(const SignatureInfo& signature, int64_t fileSize) {
    const vexa::CertificateTable& table = signature.table;
    const std::string where =
        std::to_string(table.size) + "-byte certificate table at offset " + std::to_string(table.offset);
    switch (signature.state) {
        case SignatureState::NotSigned: return "not signed";
        case SignatureState::Misplaced:
            return "damaged: a " + where + " that does not end the file (" + std::to_string(fileSize) + " bytes)";
        case SignatureState::Unfilled: return "damaged: a " + where + " that its certificates do not fill exactly";
        case SignatureState::TooShort: return "damaged: a " + where + " too short for a certificate";
        case SignatureState::OtherCertificate: return "signed (a certificate of another type, " + where + ")";
        case SignatureState::Authenticode: break;
    }
    return "signed (Authenticode, " + where + "; signer " +
           (signature.signer.empty() ? "not read" : signature.signer) + "; not verified)";
}

std::string describeSignature(vexa::ByteSource& source, const vexa::CertificateTable& table, int64_t fileSize) {
    return describeSignature(signatureOf(source, table, fileSize), fileSize);
}

const char* signatureStateName(SignatureState state) {
    switch (state) {
        case SignatureState::NotSigned: return "not-signed";
        case SignatureState::Authenticode: return "authenticode";
        case SignatureState::OtherCertificate: return "other-certificate";
        case SignatureState::Misplaced: return "misplaced";
        case SignatureState::Unfilled: return "unfilled";
        case SignatureState::TooShort: return "too-short";
    }
    return "not-signed";
}

}  // namespace vexapack
