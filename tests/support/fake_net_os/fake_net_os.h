#pragma once
// A scripted network for host tests of the download client: peers that answer
// a request with canned bytes in chunks, one socket event per chunk, and a
// scripted internet library. Every call that matters to a test is recorded.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_os/fake_os.h"
#include "os/net_os.h"

namespace vexa::test {

// The far end of one connection, used by the connections in the order they are made.
struct FakePeer {
    bool refuse = false;              // FD_CONNECT carries "connection refused"
    bool connectFailsAtOnce = false;  // connect fails with an error other than would-block
    std::string socksReply;           // answer to the 9-byte SOCKS4 request; empty: no SOCKS
    bool socksHangsUp = false;        // closes instead of answering the SOCKS request
    std::string response;             // sent once the request's empty line has arrived
    size_t chunk = 30720;             // bytes that arrive per FD_READ
    bool closeAfterResponse = true;
    // FD_READ events posted before the close; -1: one per chunk. Fewer leave
    // the rest of the response queued when FD_CLOSE arrives.
    int readEventsBeforeClose = -1;
    bool sendForever = false;         // after the response, data keeps arriving
    bool neverConnects = false;       // the connect never completes (no FD_CONNECT)
    bool silent = false;              // connects, takes the request and never answers
    int sendWouldBlockOnce = 0;       // the first send takes this many bytes, then would block
    bool resetAfterResponse = false;  // once it has answered, sends fail with "connection reset"
    // An HTTP proxy's answer to CONNECT, sent once the request's empty line
    // has arrived; what follows is the tunnel to the server.
    std::string connectReply;
    // A TLS server (the toy provider below): one flight of handshake
    // messages for each token the client sends, in order; the request and
    // the response then travel in records (tlsRecord), and response holds
    // the wire bytes.
    std::vector<std::string> tlsFlights;

    // Recorded.
    std::string received;             // everything the client sent
    uint32_t address = 0;
    uint16_t port = 0;
    bool shutDown = false;
    bool lingerReset = false;
    bool closed = false;
    bool deselected = false;
};

struct FakeInternetLibrary {
    bool openFails = false;           // InternetOpenA gives no handle
    std::deque<uint32_t> statusCodes; // one per InternetOpenUrlA; default 200
    bool openUrlFails = false;
    uint32_t openUrlError = 0;        // the thread's error after a failed InternetOpenUrlA
    bool queryFails = false;
    long long contentLength = -1;     // the Content-Length the response declares; -1: none
    std::string headerLines;          // more header lines of the response, each with its CR LF
    std::string body;
    // A read after the body fails instead of coming back empty.
    bool readFailsAtEnd = false;
    size_t chunk = 30720;
    std::string responseText = "HTTP/1.1 404 Not Found";
    uint32_t responseError = 12003;
    bool responseInfoFails = false;
    std::function<void(size_t delivered)> onRead;   // after each block handed out
    std::vector<uint32_t> openFlags;  // the flags of each InternetOpenUrlA

    // Recorded.
    std::vector<std::string> urls;
    std::vector<std::string> headers;
    std::vector<std::pair<uint32_t, std::string>> options;
    int errorDialogs = 0;
    int opens = 0;
    std::vector<InternetHandle> closedHandles;
};

// The scripted TLS provider. Its wire format is its own and in clear text:
// the client's tokens are "<...>", the server's handshake messages "[...]"
// ("[more]" asks for another round, "[done]" completes it, "[ticket]"
// completes it without a token, "[fail]" is refused), a record is "{" with
// four digits of length, the plaintext and "}", a lone "!" is close_notify
// and "~" asks for a new handshake, with its messages behind it.
struct FakeTls {
    bool available = false;
    std::vector<uint32_t> refusedProtocols;   // AcquireCredentialsHandle refuses these protocol sets
    uint32_t certificateError = 0;            // the chain policy's verdict
    uint32_t chainErrors = 0;                 // the chain's own error bits
    uint32_t maximumMessage = 16384;
    // "[certreq]": the first call on it returns SEC_I_INCOMPLETE_CREDENTIALS,
    // every call when repeats is set.
    bool certificateRequestRepeats = false;
    bool certificateRequestSeen = false;

    // Recorded.
    std::vector<uint32_t> protocolsAsked;
    uint32_t credentialFlags = 0;
    uint32_t requests = 0;
    std::vector<std::string> targets;         // of each InitializeSecurityContext
    std::string verifiedHost;
    int credentialsHeld = 0;
    int contextsHeld = 0;
    int buffersHeld = 0;
    bool shutDown = false;
};

class FakeNetOs : public NetOs {
public:
    // --- scripting -----------------------------------------------------------
    std::deque<FakePeer> peers;                    // consumed by connects, in order
    std::vector<FakePeer> finishedPeers;           // peers whose socket was closed
    std::map<std::string, uint32_t> hosts;         // name -> address (network order)
    int startResult = 0;
    bool socketFails = false;
    bool selectFails = false;
    bool deselectFails = false;
    FakeInternetLibrary internet;
    FakeTls tls;
    // The general fake whose scripted system libraries say whether
    // WININET.DLL and its entry points are there (and record its load).
    FakeOs* system = nullptr;
    // The window procedure that t2's caller provides.
    std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)> windowProcedure;
    // Called at each socket event before it is dispatched, e.g. to set a cancel flag.
    std::function<void(uint32_t event, size_t bytesArrived)> onEvent;
    // A wait with nothing left to happen sets this flag (so that a test ends).
    int32_t* cancelOnStall = nullptr;
    uint32_t ticks = 0;                            // what tickCount() reports; waits advance it
    // Workers run their call at once, unless none can be started or their
    // call never returns; one that never returns keeps the worker busy, so
    // later calls are refused (the role's rule of busy and done).
    bool noWorkers = false;
    bool workersHang = false;
    // The fate of each worker call in turn (calls beyond the list run): one
    // that stalls never returns, so it is given up at its deadline; on one
    // that is cancelled the user presses Cancel (cancelButton) while it runs.
    enum class WorkerFate { Runs, Stalls, Cancelled };
    std::deque<WorkerFate> workerFates;
    int32_t* cancelButton = nullptr;

    // Recorded.
    int workersStarted = 0;
    int workersGivenUp = 0;                        // stalled or cancelled calls, never ended
    int libraryCallsAfterGiveUp = 0;               // library calls once a call was left running
    bool started = false;
    int cleanups = 0;
    int waits = 0;
    bool stalled = false;
    std::vector<std::pair<uint16_t, uint16_t>> stamps;
    std::vector<std::string> lookups;

    static uint32_t address(int a, int b, int c, int d);
    // The toy provider's record of plain (at most 9,999 bytes), and the
    // plaintext of the records in wire.
    static std::string tlsRecord(const std::string& plain);
    static std::string unwrapRecords(const std::string& wire);
    void postMessage(uint32_t message, intptr_t lParam) { queue_.push_back({message, -1, lParam}); }
    // Registers the library's eight names with the general fake, so it can be
    // bound, and makes that fake the system.
    void installLibrary(FakeOs& os);
    FakePeer& lastPeer();

    // --- NetOs ---------------------------------------------------------------
    int startSockets(uint16_t version) override;
    int cleanupSockets() override;
    int lastSocketError() override { return lastError_; }
    uint32_t parseDottedAddress(const char* text) override;
    uint32_t lookupHostAddress(const char* name) override;
    SocketHandle createStreamSocket() override;
    bool selectSocketEvents(SocketHandle socket, WindowHandle window, uint32_t message, uint32_t mask) override;
    int connectSocket(SocketHandle socket, const PeerAddress& peer) override;
    int sendSocket(SocketHandle socket, const void* data, int length) override;
    int receiveSocket(SocketHandle socket, void* buffer, int capacity) override;
    bool shutdownSending(SocketHandle socket) override;
    bool setLingerReset(SocketHandle socket) override;
    void closeSocket(SocketHandle socket) override;
    bool dispatchWindowMessage(WindowHandle window) override;
    void discardWindowMessages(WindowHandle window, uint32_t message) override;
    void waitForMessage(uint32_t milliseconds) override;
    uint32_t tickCount() override { return ticks; }
    bool startWorker(void (*work)(void*), void* context) override;
    bool waitForWorker(uint32_t milliseconds) override;

    bool internetAvailable() override;
    InternetHandle internetOpen(const char* agent) override;
    InternetHandle internetOpenUrl(InternetHandle internet, const char* url, const char* headers,
                                   uint32_t flags) override;
    uint32_t internetLastError() override { return internet.openUrlError; }
    bool internetReadFile(InternetHandle request, void* buffer, uint32_t capacity, uint32_t* bytesRead) override;
    void internetCloseHandle(InternetHandle handle) override;
    bool httpQueryStatusCode(InternetHandle request, uint32_t* statusCode) override;
    bool httpQueryRawHeaders(InternetHandle request, char* buffer, uint32_t* length) override;
    bool internetLastResponseInfo(uint32_t* error, char* buffer, uint32_t* length) override;
    bool internetSetOption(InternetHandle internet, uint32_t option, const void* data, uint32_t length) override;
    uint32_t internetErrorDialog(WindowHandle parent, InternetHandle request, uint32_t error,
                                 uint32_t flags) override;

    bool tlsAvailable() override { return tls.available; }
    int32_t acquireTlsCredentials(uint32_t protocols, uint32_t flags, SecureHandle* credentials) override;
    int32_t initializeTlsContext(SecureHandle* credentials, SecureHandle* context, const char* target,
                                 uint32_t requests, SecureBuffer* input, uint32_t inputCount,
                                 SecureHandle* newContext, SecureBuffer* output, uint32_t outputCount) override;
    int32_t queryTlsStreamSizes(SecureHandle* context, StreamSizes* sizes) override;
    int32_t encryptTls(SecureHandle* context, SecureBuffer* buffers, uint32_t count) override;
    int32_t decryptTls(SecureHandle* context, SecureBuffer* buffers, uint32_t count) override;
    int32_t applyTlsControl(SecureHandle* context, SecureBuffer* buffers, uint32_t count) override;
    void freeTlsBuffer(void* buffer) override;
    void deleteTlsContext(SecureHandle*) override { --tls.contextsHeld; }
    void freeTlsCredentials(SecureHandle*) override { --tls.credentialsHeld; }
    uint32_t verifyServerCertificate(SecureHandle* context, const char* host, uint32_t* chainErrors) override;

    void stampLastWriteTime(FileHandle file, uint16_t dosDate, uint16_t dosTime) override;

private:
    struct Connection {
        FakePeer peer;
        std::string pending;          // not yet arrived
        std::string arrived;          // arrived, not yet received
        bool socksAnswered = false;
        bool responded = false;
        bool peerClosed = false;
        bool connected = false;       // FD_CONNECT has been dispatched
        bool tunnelAnswered = false;
        size_t tunnelStart = 0;       // where the bytes for the server begin in received
        size_t flightsSent = 0;
    };
    struct Message {
        uint32_t message;
        SocketHandle socket;
        intptr_t lParam;
    };
    Connection* find(SocketHandle socket);
    void event(SocketHandle socket, uint32_t event, uint32_t error = 0);
    void answer(SocketHandle socket, Connection& connection);
    // Queues bytes to arrive, with one FD_READ per chunk (at most readEvents
    // of them when that is not -1).
    void deliver(SocketHandle socket, Connection& connection, const std::string& bytes, int readEvents = -1);

    std::map<SocketHandle, Connection> sockets_;
    std::deque<Message> queue_;
    SocketHandle nextSocket_ = 100;
    int lastError_ = 0;
    uintptr_t nextInternet_ = 0x1000;
    InternetHandle readingRequest_ = nullptr;
    bool internetLoadTried_ = false;
    LibraryHandle internetLibrary_ = nullptr;
    WorkerFate runningFate_ = WorkerFate::Runs;
    size_t bodyOffset_ = 0;
};

}  // namespace vexa::test
