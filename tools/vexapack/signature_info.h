#pragma once
// What inspect says about a setup's Authenticode signature: whether the file
// carries a certificate table and whether it stands where signing puts it.
// The signature itself is not verified and its signer is not read (that
// needs a PKCS#7 parser); osslsigncode verify or signtool verify do both.

#include <string>

#include "format/byte_source.h"
#include "format/pe_security.h"

namespace vexapack {

std::string describeSignature(vexa::ByteSource& source, const vexa::CertificateTable& table, int64_t fileSize);

}  // namespace vexapack
