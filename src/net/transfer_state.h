#pragma once
// The download client's process-wide records: the proxy configuration found
// once per process, and the state of the current transfer. Both live inside
// DownloadClient (download.h), whose single instance lasts for the process.

#include <cstddef>
#include <cstdint>

#include "base/fixed_text.h"
#include "net/body_limit.h"
#include "net/chunked_body.h"
#include "os/net_os.h"
#include "os/owned.h"

namespace vexa::net {

// Outcomes of one download call; negative values are failures.
enum DownloadStatus : int32_t {
    kStatusNone = 0,
    kStatusReady = 1,            // connected, or the SOCKS reply arrived; never returned
    kStatusClosedOk = 4,         // the server closed after a 2xx answer
    kStatusRedirected = 5,       // a redirect's header block arrived; the next hop follows; never returned
    kStatusUnresolved = -1,      // also: WinSock did not start, SOCKS server hung up
    kStatusServerError = -3,
    kStatusWriteFailed = -4,
    kStatusBodyCut = -5,         // the connection ended before the declared Content-Length arrived
    kStatusBodyTooLong = -6,     // more body than the call allows (see body_limit.h)
    kStatusTimedOut = -7,        // the connect or the silence deadline passed
    kStatusBadLength = -8,       // a Content-Length that is not a number, or two that disagree
    kStatusSocksRefused = -9,    // the SOCKS4 server refused the connection (reply code 91 to 93)
    kStatusTooSlow = -10,        // the transfer stayed below the low-speed limit
    kStatusSecureRefused = -11,  // https://: no TLS provider, a failed handshake or record, a refused certificate
    kStatusRedirectRefused = -12, // a redirect not followed: a sixth, https:// to http://, no usable Location
    kStatusCodingRefused = -13,  // a transfer coding other than chunked, or a malformed chunk
    kStatusEventError = -20,
    kStatusDeselectFailed = -21,
    kStatusSocketFailed = -23,
    kStatusSelectFailed = -24,
    kStatusConnectFailed = -25,
    kStatusSendFailed = -26,
    kStatusReceiveFailed = -32,
    kStatusUrlRefused = -40,
};

// No download waits forever: a connection must be made within the connect
// deadline, and after it the server must send a byte at least once per
// silence deadline. Servers answer within seconds; a minute of silence is a
// stalled server or a proxy that never answers, not a slow link. Test runs
// shorten both (never lengthen them) through VEXA_TEST_NET_DEADLINE_MS, read
// once when the client starts (download.cpp).
constexpr uint32_t kConnectDeadlineMilliseconds = 30000;
constexpr uint32_t kSilenceDeadlineMilliseconds = 60000;
// A server that sends a byte now and then never meets the silence deadline:
// a socket transfer that brings less than 1,000 bytes per second on average
// over a stretch of 60 seconds (60,000 bytes a minute) is ended as well. The
// smallest runtime is a megabyte, so such a link would take hours; a dial-up
// modem still brings five times the limit. A stretch is as long as the
// silence deadline, so VEXA_TEST_NET_DEADLINE_MS shortens it too (the rate
// stays); the first starts when the connection is made, each next one where
// the last ended. The library path needs no limit of its own: each of its
// reads returns only with a full block of at least 30,720 bytes, within the
// silence deadline, so a trickle there ends at that deadline.
constexpr uint32_t kLowSpeedBytesPerMillisecond = 1;     // 1,000 bytes per second, over stretches of
                                                         // kSilenceDeadlineMilliseconds
constexpr const char* kTestDeadlineExpansion = "%VEXA_TEST_NET_DEADLINE_MS%";

constexpr uint32_t kSocketEventMask = kEventRead | kEventWrite | kEventConnect | kEventClose;
constexpr size_t kTransferBufferSize = 30720;
constexpr size_t kSegmentSize = 1460;                  // a receive buffer with less free space is written
// The body after the first block of a socket response, and every block of
// the library path, is read into this larger block: Wine charges a server
// round trip per receive, per library read and per socket event, so fewer,
// larger reads and writes are what make a download fast there.
constexpr size_t kBodyBufferSize = 1024 * 1024;
// The library path's largest read. Each read runs on a worker thread, whose
// start Wine charges about a millisecond, so its blocks may grow larger; the
// window answers during a read either way.
constexpr size_t kLibraryBlockSize = 4 * 1024 * 1024;

// One blocking call of the internet library, made on a worker thread so that
// the window keeps answering and the deadline can give it up. It lives as
// long as the client: a call that was given up may still write into it.
// Left uninitialised: the library path sets each field that a call reads
// before that call (net and buffer at each, the URL, headers, handle and
// flags before the first open, the request and size before the first read),
// and reads each result only after a call that set it has returned.
struct LibraryCall {
    NetOs* net;
    InternetHandle handle;                   // the internet handle (open) or the request (read)
    uint32_t size;                           // read: bytes asked for, into libraryBuffer
    uint32_t flags;                          // open: the library's flags
    InternetHandle opened;                   // open: the request handle
    uint32_t openError;                      // open: the library's error when it opened none
    bool succeeded;                          // read: the library said so
    uint32_t got;                            // read: bytes read
    char* buffer;
    // After the numbers, so that the worker reaches those with short offsets.
    char url[256];
    char headers[1024];
};

// A host-name lookup on the worker thread, bounded by the connect deadline.
// Left uninitialised: each lookup sets net and name before it starts, and
// the address is read only from a lookup that has returned, which set it.
struct HostLookup {
    NetOs* net;
    uint32_t address;
    char name[256];                          // last, as the URL and headers above
};

struct ProxySettings {
    FixedText<256> proxyHost;
    uint16_t proxyPort = 80;
    bool socksProxy = false;
    FixedText<1024> bypassList;
    FixedText<64> proxyUser;
    FixedText<64> proxyPassword;
};

// The caller's diagnostic buffer with the write position. The caller gives no
// size; the contract promises kDiagnosticCapacity bytes in diagnostic mode and
// kServerErrorCapacity otherwise, and nothing is ever written beyond that.
constexpr size_t kDiagnosticCapacity = 1913;
constexpr size_t kServerErrorCapacity = 251;

// The TLS session of an https:// transfer on the sockets (tls_channel.h).
// The input holds many records: under Wine every receive is a server round
// trip, so a receive that brings 256 KiB rather than one or two records makes
// an https:// download several times faster. A record's plaintext is at most
// 16 KiB, and a handshake flight with the server's certificate chain fits too.
constexpr size_t kTlsInputSize = 256 * 1024;
constexpr size_t kTlsOutputSize = kTransferBufferSize + 4096;

// Only inUse starts set; openTls sets the rest before a session uses them.
struct TlsSession {
    bool inUse = false;                      // credentials held: the transfer speaks TLS
    bool contextMade;                        // a context exists (delete it at the end)
    bool established;                        // the first handshake completed
    bool handshaking;                        // what arrives goes to the handshake, not to DecryptMessage
    bool needMore;                           // the input holds no whole message yet
    bool ended;                              // no more plaintext: close_notify or the peer closed
    bool closeNotify;                        // the end was the server's close_notify
    bool certificateAsked;                   // the server asked for a client certificate
    SecureHandle credentials;
    SecureHandle context;
    StreamSizes sizes;
    uint32_t inStart;                        // ciphertext received, not yet taken by the provider:
    uint32_t inLength;                       // inLength bytes from in + inStart
    // The provider opens a record in place: its plaintext stays in the input
    // until it is handed on, and the input moves only before a receive.
    const char* plain;
    uint32_t plainLength;
    uint32_t outLength;                      // tokens and records to send (sent as the request is)
    const char* host;                        // the target name (the URL's host): SNI and the certificate's name
    char in[kTlsInputSize];
    char out[kTlsOutputSize];
};

enum class ProxyHandshake : uint8_t { None, Socks4, Tunnel };

// A redirect's target, resolved; it must still fit the URL's parts (255
// characters each), so a longer one is no URL the client can fetch.
constexpr size_t kRedirectUrlSize = 1024;
constexpr uint8_t kRedirectLimit = 5;

// The fields that the code touches in most places come first: up to the
// chunked flag, each lies within 128 bytes of the client record's start,
// where an access takes the one-byte form of its offset in the stub's code.
struct TransferState {
    bool initialised = false;
    bool libraryBound = false;
    OwnedInternetHandle internetHandle;

    OwnedSocket socket;
    OwnedFile outputFile;
    const char* outputPath = nullptr;        // deleted when a stored body fails
    int32_t status = kStatusNone;
    BodyLimit body;
    bool bodyStored = false;                 // a 2xx answer: its body goes to the file

    uint32_t connectDeadline = kConnectDeadlineMilliseconds;
    uint32_t silenceDeadline = kSilenceDeadlineMilliseconds;
    uint32_t lastActivity = 0;               // tick of the connect start or the last byte received
    bool connecting = false;                 // the connect deadline applies, not the silence one

    const int32_t* cancelFlag = nullptr;
    WindowHandle notifyWindow = nullptr;

    char* textCursor = nullptr;              // null: no diagnostic text this call
    char* textEnd = nullptr;                 // one past the last byte that may be written
    bool diagnosticMode = false;
    bool headerSeen = false;
    int32_t pendingBytes = 0;
    // What a proxy's handshake receives is its reply, not the answer: it
    // collects uncounted and unstored until the handshake has read it.
    ProxyHandshake handshake = ProxyHandshake::None;
    bool viaSockets = false;                 // the socket engine made this call's request
    int32_t requestLength = 0;               // bytes of the request in requestBuffer
    int32_t requestSent = 0;                 // bytes of the pending request already sent
    // A chunked body is decoded as it arrives (after the first block, at each
    // receive), so that the buffers hold only the body's own bytes.
    bool chunked = false;
    ChunkedBody chunks;
    // Each used in few places, so beyond the short offsets: the progress
    // share and the low-speed stretch.
    int32_t* progressCounter = nullptr;
    int32_t bytesLeft = 0;
    int32_t unitsLeft = 0;
    uint32_t windowStart = 0;                // tick at which the current low-speed stretch began
    uint32_t windowBytes = 0;                // bytes received in it
    // The redirects followed in this call, where the last one led, and the
    // code and Location of the answer that asks for the next. All but the
    // count are left uninitialised: redirectUrl is read only once a hop has
    // been taken (redirects > 0), the code and location only when an answer
    // has set them.
    uint8_t redirects = 0;
    uint16_t redirectCode;
    char redirectUrl[kRedirectUrlSize];
    char location[kRedirectUrlSize];

    char receiveBuffer[kTransferBufferSize] = {};
    // Receives after the first processed block. Left uninitialised: only bytes
    // received into it are ever read, and clearing a megabyte per client made
    // every client construction (one per host test and fuzz input) costly.
    char bodyBuffer[kBodyBufferSize];
    // Uninitialised as well: only the requestLength bytes written last are sent.
    char requestBuffer[kTransferBufferSize];
    TlsSession tls;
    // The library path reads into a block of its own: a read that was given
    // up may still fill it, and the library is never used again after that.
    LibraryCall libraryCall;
    char libraryBuffer[kLibraryBlockSize];
    // A lookup that was given up may still write into hostLookup: later
    // lookups of the process run on the caller's thread.
    HostLookup hostLookup;
    bool lookupGivenUp = false;
};

inline bool cancelRequested(const TransferState& transfer) {
    return transfer.cancelFlag != nullptr && *transfer.cancelFlag != 0;
}

}  // namespace vexa::net
