#pragma once
// What inspect says about a setup's Authenticode signature: whether the file
// carries a certificate table, whether it stands where signing puts it, and
// (where vexapack is built with OpenSSL, as on Linux) the signer's subject.
// The signature is not verified: osslsigncode verify or signtool verify do that.

#include <string>

#include "format/byte_source.h"
#include "format/pe_security.h"

namespace vexapack {

// Unfilled: a table at the end whose certificate entries do not fill it
// exactly, which Windows' strict check refuses.
enum class SignatureState { NotSigned, Authenticode, OtherCertificate, Misplaced, Unfilled, TooShort };

struct SignatureInfo {
    SignatureState state = SignatureState::NotSigned;
    vexa::CertificateTable table;
    std::string signer;   // empty when not read (vexapack.exe, or an unreadable PKCS#7)

    bool isSigned() const { return state == SignatureState::Authenticode || state == SignatureState::OtherCertificate; }
};

SignatureInfo signatureOf(vexa::ByteSource& source, const vexa::CertificateTable& table, int64_t fileSize);
std::string describeSignature(const SignatureInfo& signature, int64_t fileSize);
std::string describeSignature(vexa::ByteSource& source, const vexa::CertificateTable& table, int64_t fileSize);
// "not-signed", "authenticode", "other-certificate", "misplaced", "unfilled", "too-short"
const char* signatureStateName(SignatureState state);

}  // namespace vexapack
