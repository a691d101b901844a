#pragma once
// The system's TLS provider as the download client sees it: the records that
// SSPI's stream calls take, laid out as the system lays them out (a buffer
// like SecBuffer, a handle like SecHandle), and the status values and flags
// the client acts on. The calls themselves are NetOs methods (net_os.h).

#include <cstdint>

namespace vexa {

// One buffer of a call, as SecBuffer: size, kind, data.
struct SecureBuffer {
    uint32_t size = 0;
    uint32_t type = 0;
    void* data = nullptr;
};

// A credentials or context handle, as SecHandle.
struct SecureHandle {
    uintptr_t lower;
    uintptr_t upper;
};

// SecPkgContext_StreamSizes.
struct StreamSizes {
    uint32_t header;
    uint32_t trailer;
    uint32_t maximumMessage;
    uint32_t buffers;
    uint32_t blockSize;
};

// Status values (SECURITY_STATUS) that the client tells apart.
constexpr int32_t kSecOk = 0;
constexpr int32_t kSecContinueNeeded = 0x00090312;       // SEC_I_CONTINUE_NEEDED
constexpr int32_t kSecContextExpired = 0x00090317;       // SEC_I_CONTEXT_EXPIRED: close_notify
constexpr int32_t kSecRenegotiate = 0x00090321;          // SEC_I_RENEGOTIATE
constexpr int32_t kSecIncompleteCredentials = 0x00090320; // SEC_I_INCOMPLETE_CREDENTIALS
constexpr int32_t kSecIncompleteMessage = int32_t(0x80090318u);   // SEC_E_INCOMPLETE_MESSAGE

// Buffer kinds.
constexpr uint32_t kBufferEmpty = 0;
constexpr uint32_t kBufferData = 1;
constexpr uint32_t kBufferToken = 2;
constexpr uint32_t kBufferExtra = 5;
constexpr uint32_t kBufferStreamTrailer = 6;
constexpr uint32_t kBufferStreamHeader = 7;

// InitializeSecurityContext requests: replay and sequence detection,
// confidentiality, a stream, tokens allocated by the provider, and the
// certificate left to our own chain check.
constexpr uint32_t kContextRequests = 0x4 | 0x8 | 0x10 | 0x100 | 0x8000 | 0x00080000;

// SCHANNEL_CRED: the enabled protocols, and the flags SCH_CRED_MANUAL_CRED_VALIDATION
// and SCH_CRED_NO_DEFAULT_CREDS.
constexpr uint32_t kProtocolTls12 = 0x800;               // SP_PROT_TLS1_2_CLIENT
constexpr uint32_t kProtocolTls13 = 0x2000;              // SP_PROT_TLS1_3_CLIENT
constexpr uint32_t kProtocolSystemDefault = 0;
constexpr uint32_t kCredentialFlags = 0x8 | 0x10;

constexpr uint32_t kShutdownToken = 1;                   // SCHANNEL_SHUTDOWN

// The certificate check: a chain's error bit, and the policy's error for a
// chain that does not reach a root.
constexpr uint32_t kChainIsPartial = 0x00010000;         // CERT_TRUST_IS_PARTIAL_CHAIN
constexpr uint32_t kCertChaining = 0x800B010A;           // CERT_E_CHAINING

}  // namespace vexa
