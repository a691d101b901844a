#pragma once
// TLS on the socket engine's connection, spoken by the system's provider
// (Schannel through SSPI): the handshake with SNI, our own certificate check
// by the system's SSL policy, the request sealed in records, and records
// opened as they arrive, across reads, with renegotiation and close_notify.
// The handshake and the records move through the engine's own send, receive
// and wait, so its deadlines, caps and Cancel hold for them too.

#include <cstdint>

#include "net/download.h"

namespace vexa::net {

// receiveTls results besides a count of plaintext bytes and 0 (the end).
constexpr int32_t kTlsWouldBlock = -1;   // the socket has no more now (lastSocketError says so)
constexpr int32_t kTlsFailed = -2;       // the session failed; status says why

// The first failure of the session ends the transfer: kStatusSecureRefused
// and the line "Tls=stage 0x%08X" (code 0: "Tls=stage"). Returns false.
bool refuseTls(TransferState& transfer, const char* stage, int32_t code);

// On the open connection (after the tunnel, where there is one): credentials,
// the handshake with host as the target name, then the certificate check.
// host must stay as it is until the session is closed (the host of the
// URL that request composition took apart).
// True when the session is ready for the request, with status 0; else status
// holds the failure (kStatusSecureRefused with its "Tls=" line), or the
// cancel flag is set.
bool openTls(DownloadClient& client, const char* host);

// Appends the request text of requestBuffer, sealed in records of at most
// the provider's largest message, to what the session sends.
bool sealRequest(DownloadClient& client);

// Plaintext into buffer: a count, 0 when the stream has ended (closeNotify
// tells how), or kTlsWouldBlock / kTlsFailed. During a handshake what
// arrives goes to the provider and nothing comes out.
int32_t receiveTls(DownloadClient& client, char* buffer, int32_t capacity);

// The session holds plaintext or a whole message not yet taken: the engine
// reads on instead of waiting for the next socket event, which may never come.
bool tlsHoldsData(const TlsSession& tls);

// close_notify (best effort) and the provider's handles freed.
void closeTls(DownloadClient& client);

}  // namespace vexa::net
