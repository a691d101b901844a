#pragma once
// What inspect says about a setup's Authenticode signature: whether the file
// carries a certificate table, whether it stands where signing puts it, and
// (where vexapack is built with OpenSSL, as on Linux) the signer's subject.
// The signature is not verified: osslsigncode verify or signtool verify do that.

#include <string>

#include "format/byte_source.h"
#include "format/pe_security.h"

namespace vexapack {

std::string describeSignature(vexa::ByteSource& source, const vexa::CertificateTable& table, int64_t fileSize);

}  // namespace vexapack
