#pragma once
// The download client's part of the platform seam: WinSock 1.1 sockets with
// window-message events, host lookup, the system internet library and the
// few registry and file calls that the general Os does not offer.
//
// As in os.h, each method reports what the platform reports (-1, false, a null
// handle); the caller asks lastSocketError() for the reason of a socket
// failure. src/win32/net_os_win.cpp implements it with one or a few API
// calls per method; tests/support/fake_net_os/ scripts it for host tests.

#include <cstddef>
#include <cstdint>

#include "os/os_types.h"
#include "os/platform_constants.h"
#include "os/secure_channel.h"

namespace vexa {

using SocketHandle = intptr_t;              // -1 (kNoSocket) when none
constexpr SocketHandle kNoSocket = -1;
using InternetHandle = void*;               // an internet or request handle; null when none

constexpr int kWouldBlock = 10035;          // WSAEWOULDBLOCK

// Socket events as WinSock numbers them.
enum SocketEvent : uint32_t {
    kEventRead = 1,
    kEventWrite = 2,
    kEventConnect = 16,
    kEventClose = 32,
};

// An IPv4 socket address as the connect call takes it.
struct PeerAddress {
    uint16_t family = 0;                    // 2: AF_INET
    uint16_t portNetworkOrder = 0;          // the port, bytes in network order
    uint32_t address = 0;                   // bytes in network order, as the resolver gave them
};

class NetOs {
public:
    // --- WinSock -----------------------------------------------------------
    // WSAStartup asking for the given version (0x0101 for 1.1); 0 on success.
    virtual int startSockets(uint16_t version) = 0;
    // WSACleanup: 0, or -1 when WinSock was not started.
    virtual int cleanupSockets() = 0;
    virtual int lastSocketError() = 0;
    // The system's dotted-address parser; 0xFFFFFFFF when it does not accept the text.
    virtual uint32_t parseDottedAddress(const char* text) = 0;
    // The first address of a host-name lookup, 0 when the lookup fails.
    virtual uint32_t lookupHostAddress(const char* name) = 0;
    virtual SocketHandle createStreamSocket() = 0;
    // Asks for `message` to window on the events of mask; message 0 and mask 0
    // switch notifications off.
    virtual bool selectSocketEvents(SocketHandle socket, WindowHandle window, uint32_t message,
                                    uint32_t mask) = 0;
    // 0, or -1 with the reason in lastSocketError().
    virtual int connectSocket(SocketHandle socket, const PeerAddress& peer) = 0;
    // Bytes sent or received, 0 when the peer closed (receive), -1 on failure.
    virtual int sendSocket(SocketHandle socket, const void* data, int length) = 0;
    virtual int receiveSocket(SocketHandle socket, void* buffer, int capacity) = 0;
    virtual bool shutdownSending(SocketHandle socket) = 0;
    // SO_LINGER on with a time of 0, so that closing resets the connection.
    virtual bool setLingerReset(SocketHandle socket) = 0;
    virtual void closeSocket(SocketHandle socket) = 0;

    // --- messages ----------------------------------------------------------
    // Removes, translates and dispatches one queued message of window; false
    // when none was waiting.
    virtual bool dispatchWindowMessage(WindowHandle window) = 0;
    // Removes the queued messages of window with this number, undispatched.
    virtual void discardWindowMessages(WindowHandle window, uint32_t message) = 0;
    // Sleeps until a new message arrives in the thread's queue or milliseconds pass.
    virtual void waitForMessage(uint32_t milliseconds) = 0;
    // Milliseconds since the system started (GetTickCount); wraps after 49 days.
    virtual uint32_t tickCount() = 0;
    // Runs work(context) on the worker thread, one call at a time. The rule
    // of busy and done: a call handed over keeps the worker busy until its
    // end is seen, by waitForWorker or by this call finding it ended; while
    // busy (a call that was given up and still runs), it takes no new call
    // and returns false, as it does when no worker could be started.
    virtual bool startWorker(void (*work)(void*), void* context) = 0;
    // Sleeps until the worker has ended (true), a message arrives in the
    // thread's queue or milliseconds pass (false).
    virtual bool waitForWorker(uint32_t milliseconds) = 0;

    // --- the internet library ---------------------------------------------
    // True when WININET.DLL and every entry point used below are there. The
    // first call loads it, from the system folder only; it stays loaded for
    // the process. The calls below may be made only after this said true.
    virtual bool internetAvailable() = 0;
    virtual InternetHandle internetOpen(const char* agent) = 0;
    // headers end at their terminator (length -1); context 0.
    virtual InternetHandle internetOpenUrl(InternetHandle internet, const char* url, const char* headers,
                                           uint32_t flags) = 0;
    // The error of the calling thread's last failed library call.
    virtual uint32_t internetLastError() = 0;
    virtual bool internetReadFile(InternetHandle request, void* buffer, uint32_t capacity,
                                  uint32_t* bytesRead) = 0;
    // Closes an internet or request handle (and the request handles opened on an internet handle).
    virtual void internetCloseHandle(InternetHandle handle) = 0;
    // HttpQueryInfoA with HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER.
    virtual bool httpQueryStatusCode(InternetHandle request, uint32_t* statusCode) = 0;
    // HttpQueryInfoA with HTTP_QUERY_RAW_HEADERS_CRLF: the status line and
    // header lines, each ending in CR LF, then an empty line, into buffer;
    // *length is its capacity before and the text's length after the call.
    // False when they do not fit.
    virtual bool httpQueryRawHeaders(InternetHandle request, char* buffer, uint32_t* length) = 0;
    // The last response text into buffer; *length is its capacity before and
    // the text's length after the call.
    virtual bool internetLastResponseInfo(uint32_t* error, char* buffer, uint32_t* length) = 0;
    virtual bool internetSetOption(InternetHandle internet, uint32_t option, const void* data,
                                   uint32_t length) = 0;
    virtual uint32_t internetErrorDialog(WindowHandle parent, InternetHandle request, uint32_t error,
                                         uint32_t flags) = 0;

    // --- the system's TLS provider --------------------------------------
    // True when the provider's function table (InitSecurityInterfaceA
    // of secur32.dll, or security.dll where that is missing) and the chain
    // calls of crypt32.dll are there. The first call loads them from the
    // system folder; they stay for the process. The calls below may be made
    // only after this said true. Each returns the provider's status.
    virtual bool tlsAvailable() = 0;
    // AcquireCredentialsHandleA of Schannel, outbound, with an SCHANNEL_CRED
    // naming the protocols (0: the system's choice) and flags.
    virtual int32_t acquireTlsCredentials(uint32_t protocols, uint32_t flags, SecureHandle* credentials) = 0;
    // InitializeSecurityContextA: context null on the first call; newContext
    // receives the context; input null when there is none.
    virtual int32_t initializeTlsContext(SecureHandle* credentials, SecureHandle* context, const char* target,
                                         uint32_t requests, SecureBuffer* input, uint32_t inputCount,
                                         SecureHandle* newContext, SecureBuffer* output, uint32_t outputCount) = 0;
    // QueryContextAttributesA with SECPKG_ATTR_STREAM_SIZES.
    virtual int32_t queryTlsStreamSizes(SecureHandle* context, StreamSizes* sizes) = 0;
    virtual int32_t encryptTls(SecureHandle* context, SecureBuffer* buffers, uint32_t count) = 0;
    virtual int32_t decryptTls(SecureHandle* context, SecureBuffer* buffers, uint32_t count) = 0;
    virtual int32_t applyTlsControl(SecureHandle* context, SecureBuffer* buffers, uint32_t count) = 0;
    virtual void freeTlsBuffer(void* buffer) = 0;
    virtual void deleteTlsContext(SecureHandle* context) = 0;
    virtual void freeTlsCredentials(SecureHandle* credentials) = 0;
    // The peer's certificate (SECPKG_ATTR_REMOTE_CERT_CONTEXT) checked for
    // host by the system's chain engine (server-auth usage) and its SSL
    // policy: 0 when the policy trusts it, else the policy's error
    // (CERT_E_CHAINING when no chain could be built). *chainErrors gets the
    // chain's own error bits (CERT_TRUST_STATUS.dwErrorStatus).
    virtual uint32_t verifyServerCertificate(SecureHandle* context, const char* host, uint32_t* chainErrors) = 0;

    // --- files ---------------------------------------------------------------
    // Sets only the last-write time of file, from a DOS date and time in local time.
    virtual void stampLastWriteTime(FileHandle file, uint16_t dosDate, uint16_t dosTime) = 0;

protected:
    ~NetOs() = default;
};

}  // namespace vexa
