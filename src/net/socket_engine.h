#pragma once
// The HTTP engine on WinSock 1.1: a non-blocking TCP connection whose events
// arrive as message 1025 at the caller's window, a 30,720-byte receive buffer
// for the first block of the response and a 1 MiB one for the body after it,
// each written out in large pieces, and the close with drain (and reset after
// a cancel).

#include <cstdint>

#include "net/download.h"

namespace vexa::net {

// Host name or dotted address to an IPv4 address in network byte order; 0
// when it does not resolve (0.0.0.0 counts as unresolved).
uint32_t resolveHost(DownloadClient& client, const char* name);

// Resolves, creates the socket, asks for events and starts the connection;
// records a failure in status.
void connectToHost(DownloadClient& client, const char* name, uint16_t port);

// An answer that is not 2xx (a server's, or a proxy's to CONNECT): status
// kStatusServerError, and its status line from the code on as the caller's text.
void recordServerError(TransferState& transfer, size_t length, size_t codeStart);

// Sends what requestBuffer holds (in a TLS session: the sealed records and tokens); returns the bytes sent.
int32_t sendPendingRequest(DownloadClient& client);

// Bytes came from the socket (before any TLS record is opened): the silence
// deadline starts again, and they count for the low-speed limit.
void noteBytesArrived(DownloadClient& client, int32_t count);

// Reads what the socket has and writes the buffer out when it is due; once
// the peer has closed, reads until nothing is left.
void receiveData(DownloadClient& client, bool peerClosed);

// Dispatches the window's messages until status is nonzero, the cancel flag
// is set or a deadline passes (status kStatusTimedOut).
void waitForTransfer(DownloadClient& client);

// Notifications off, sending side shut, what has arrived drained and
// dropped, closed.
void closeConnection(DownloadClient& client, WindowHandle window);

}  // namespace vexa::net
