#include "fake_net_os/fake_net_os.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vexa::test {

namespace {

constexpr int kRefused = 10061;
constexpr int kNetworkDown = 10050;
// Counts calls of waitForMessage, not milliseconds. The 201st call sets the cancel flag, so a loop
// that watches the flag ends instead of waiting forever.
constexpr int kStallLimit = 200;
constexpr int kNotConnected = 10057;

}  // namespace

uint32_t FakeNetOs::address(int a, int b, int c, int d) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

namespace {

// Shared by installLibrary and internetAvailable, so what is provided and what is required cannot
// drift apart.
constexpr const char* kInternetEntries[] = {"InternetOpenA",  "InternetOpenUrlA", "InternetReadFile",
                                            "InternetCloseHandle", "HttpQueryInfoA",
                                            "InternetGetLastResponseInfoA", "InternetSetOptionA",
                                            "InternetErrorDlg"};

}  // namespace

void FakeNetOs::installLibrary(FakeOs& os) {
    // Static because its address stays in the export table after this call returns.
    static char marker;
    system = &os;
    auto& exports = os.libraries["wininet.dll"];
    for (const char* name : kInternetEntries) exports[name] = &marker;
}

// As the adapter does: loaded once, at the first question, and kept.
bool FakeNetOs::internetAvailable() {
    if (system == nullptr) return false;
    // The flag also remembers a failed load, so installLibrary has to supply the exports before
    // the first question.
    if (!internetLoadTried_) {
        internetLoadTried_ = true;
        internetLibrary_ = system->loadLibrary("WININET.DLL");
    }
    for (const char* name : kInternetEntries)
        if (!system->libraryExports(internetLibrary_, name)) return false;
    return true;
}

// Prefers the newest socket still open, which has the highest handle, and otherwise the one closed
// last. At least one socket must have been created. The reference to an open peer ends with
// closeSocket.
FakePeer& FakeNetOs::lastPeer() {
    if (!sockets_.empty()) return sockets_.rbegin()->second.peer;
    return finishedPeers.back();
}

int FakeNetOs::startSockets(uint16_t) {
    // Only a successful start counts, so cleanupSockets returns -1 after a failed start or a
    // second cleanup, though it counts the call.
    started = startResult == 0;
    return startResult;
}

int FakeNetOs::cleanupSockets() {
    ++cleanups;
    if (!started) return -1;
    started = false;
    return 0;
}

uint32_t FakeNetOs::parseDottedAddress(const char* text) {
    unsigned a, b, c, d;
    char extra;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4 || a > 255 || b > 255 || c > 255 || d > 255)
        return 0xFFFFFFFFu;
    return address(int(a), int(b), int(c), int(d));
}

uint32_t FakeNetOs::lookupHostAddress(const char* name) {
    lookups.push_back(name);
    auto host = hosts.find(name);
    return host == hosts.end() ? 0 : host->second;
}

// Peers are used up in order of creation, and a socket beyond the script gets a default peer. A
// scripted failure consumes none.
SocketHandle FakeNetOs::createStreamSocket() {
    if (socketFails) return kNoSocket;
    SocketHandle socket = nextSocket_++;
    sockets_[socket] = Connection{};
    if (!peers.empty()) {
        sockets_[socket].peer = peers.front();
        peers.pop_front();
    }
    return socket;
}

FakeNetOs::Connection* FakeNetOs::find(SocketHandle socket) {
    auto connection = sockets_.find(socket);
    return connection == sockets_.end() ? nullptr : &connection->second;
}

bool FakeNetOs::selectSocketEvents(SocketHandle socket, WindowHandle, uint32_t message, uint32_t mask) {
    Connection* connection = find(socket);
    if (connection == nullptr) return false;
    if (message == 0 && mask == 0) {
        // As on Windows, events posted before this stay queued.
        connection->peer.deselected = true;
        return !deselectFails;
    }
    return !selectFails;
}

void FakeNetOs::event(SocketHandle socket, uint32_t eventCode, uint32_t error) {
    // Packed as Winsock does for window messages: the error in the high word, the event in the low
    // word. A refused connection carries 10061 above the connect event.
    queue_.push_back({kSocketEventMessage, socket, intptr_t((error << 16) | eventCode)});
}

int FakeNetOs::connectSocket(SocketHandle socket, const PeerAddress& peer) {
    Connection* connection = find(socket);
    connection->peer.address = peer.address;
    // Read byte by byte so the host's order does not matter: bytes 0x04 and 0x38 give port 1080.
    const auto* port = reinterpret_cast<const unsigned char*>(&peer.portNetworkOrder);
    connection->peer.port = uint16_t(port[0] << 8 | port[1]);
    if (connection->peer.connectFailsAtOnce) {
        lastError_ = kNetworkDown;
        return -1;
    }
    if (connection->peer.neverConnects) {
        // Nothing is posted: the connection attempt hangs.
    } else if (connection->peer.refuse) {
        event(socket, kEventConnect, kRefused);
    } else {
        // Connect must be queued before write, because sendSocket fails until the connect event
        // has been dispatched.
        event(socket, kEventConnect);
        event(socket, kEventWrite);
    }
    // Like a non-blocking socket, even an attempt that will succeed returns -1 here; the outcome
    // comes later as an event.
    lastError_ = kWouldBlock;
    return -1;
}

void FakeNetOs::answer(SocketHandle socket, Connection& connection) {
    FakePeer& peer = connection.peer;
    if (peer.silent) return;
    if (!peer.socksReply.empty() || peer.socksHangsUp) {
        if (!connection.socksAnswered && peer.received.size() >= 9) {
            connection.socksAnswered = true;
            if (peer.socksHangsUp) {
                connection.peerClosed = true;
                event(socket, kEventClose);
                return;
            }
            connection.arrived += peer.socksReply;
            connection.tunnelStart = 9;
            event(socket, kEventRead);
            return;
        }
        if (!connection.socksAnswered) return;
    }
    if (!peer.connectReply.empty() && !connection.tunnelAnswered) {
        size_t end = peer.received.find("\r\n\r\n");
        if (end == std::string::npos) return;
        connection.tunnelAnswered = true;
        connection.tunnelStart = end + 4;
        deliver(socket, connection, peer.connectReply);
        return;
    }
    std::string inner = peer.received.substr(connection.tunnelStart);
    if (!peer.tlsFlights.empty()) {
        size_t tokens = size_t(std::count(inner.begin(), inner.end(), '<'));
        while (connection.flightsSent < std::min(tokens, peer.tlsFlights.size()))
            deliver(socket, connection, peer.tlsFlights[connection.flightsSent++]);
        inner = unwrapRecords(inner);
    }
    if (connection.responded || inner.find("\r\n\r\n") == std::string::npos) return;
    connection.responded = true;
    deliver(socket, connection, peer.response, peer.readEventsBeforeClose);
    if (peer.sendForever) event(socket, kEventRead);
    else if (peer.closeAfterResponse) event(socket, kEventClose);
}

void FakeNetOs::deliver(SocketHandle socket, Connection& connection, const std::string& bytes, int readEvents) {
    connection.pending += bytes;
    size_t chunks = (bytes.size() + connection.peer.chunk - 1) / connection.peer.chunk;
    if (readEvents >= 0) chunks = std::min(chunks, size_t(readEvents));
    for (size_t i = 0; i < chunks; ++i) event(socket, kEventRead);
}

int FakeNetOs::sendSocket(SocketHandle socket, const void* data, int length) {
    Connection* connection = find(socket);
    if (connection == nullptr) { lastError_ = 10038; return -1; }
    if (!connection->connected) {
        lastError_ = kNotConnected;
        return -1;
    }
    if (connection->peer.resetAfterResponse && connection->responded) {
        lastError_ = 10054;   // WSAECONNRESET
        return -1;
    }
    int taken = length;
    if (connection->peer.sendWouldBlockOnce > 0) {
        taken = std::min(length, connection->peer.sendWouldBlockOnce);
        connection->peer.sendWouldBlockOnce = -1;
        if (taken == 0) { lastError_ = kWouldBlock; return -1; }
    } else if (connection->peer.sendWouldBlockOnce < 0) {
        // The rest of the first attempt would block; the next FD_WRITE sends again.
        connection->peer.sendWouldBlockOnce = 0;
        lastError_ = kWouldBlock;
        event(socket, kEventWrite);
        return -1;
    }
    connection->peer.received.append(static_cast<const char*>(data), size_t(taken));
    answer(socket, *connection);
    return taken;
}

int FakeNetOs::receiveSocket(SocketHandle socket, void* buffer, int capacity) {
    Connection* connection = find(socket);
    if (connection == nullptr) { lastError_ = 10038; return -1; }
    // Arrived bytes are handed out before the close is reported, so data delivered with the close
    // event is not lost. Zero then means closed, and -1 means nothing yet.
    if (!connection->arrived.empty()) {
        size_t n = std::min(connection->arrived.size(), size_t(capacity));
        std::memcpy(buffer, connection->arrived.data(), n);
        connection->arrived.erase(0, n);
        return int(n);
    }
    if (connection->peerClosed) return 0;
    lastError_ = kWouldBlock;
    return -1;
}

bool FakeNetOs::shutdownSending(SocketHandle socket) {
    Connection* connection = find(socket);
    if (connection) connection->peer.shutDown = true;
    return connection != nullptr;
}

bool FakeNetOs::setLingerReset(SocketHandle socket) {
    Connection* connection = find(socket);
    if (connection) connection->peer.lingerReset = true;
    return connection != nullptr;
}

void FakeNetOs::closeSocket(SocketHandle socket) {
    auto connection = sockets_.find(socket);
    if (connection == sockets_.end()) return;
    connection->second.peer.closed = true;
    // The peer is copied before the erase destroys it. Events already queued for this socket stay
    // in the queue.
    finishedPeers.push_back(connection->second.peer);
    sockets_.erase(connection);
}

bool FakeNetOs::dispatchWindowMessage(WindowHandle) {
    if (queue_.empty()) return false;
    // Copied and removed before handling, since the handling and its callbacks may change the
    // queue.
    Message message = queue_.front();
    queue_.pop_front();
    // An event for a socket closed meanwhile changes no state but still reaches the window
    // procedure, as a late message would.
    if (Connection* connection = find(message.socket)) {
        uint32_t eventCode = uint32_t(message.lParam) & 0xFFFF;
        FakePeer& peer = connection->peer;
        if (eventCode == kEventRead) {
            if (connection->pending.empty() && peer.sendForever && connection->responded) {
                // Refills one chunk and queues the next read event, so an endless response never
                // runs dry.
                connection->pending.assign(peer.chunk, 'x');
                event(message.socket, kEventRead);
            }
            size_t n = std::min(peer.chunk, connection->pending.size());
            connection->arrived += connection->pending.substr(0, n);
            connection->pending.erase(0, n);
        } else if (eventCode == kEventConnect) {
            connection->connected = (uint32_t(message.lParam) >> 16) == 0;
        } else if (eventCode == kEventClose) {
            connection->arrived += connection->pending;
            connection->pending.clear();
            connection->peerClosed = true;
        }
        // Called once the bytes have arrived but before the window procedure can take them, so the
        // size includes all that is unread.
        if (onEvent) onEvent(eventCode, connection->arrived.size());
    }
    if (windowProcedure) windowProcedure(message.message, 0, message.lParam);
    return true;
}

void FakeNetOs::discardWindowMessages(WindowHandle, uint32_t number) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const Message& m) { return m.message == number; }),
                 queue_.end());
}

void FakeNetOs::waitForMessage(uint32_t milliseconds) {
    ++waits;
    ticks += milliseconds;
    if (waits > kStallLimit && cancelOnStall != nullptr) {
        stalled = true;
        *cancelOnStall = 1;
    }
}

bool FakeNetOs::startWorker(void (*work)(void*), void* context) {
    if (noWorkers || runningFate_ != WorkerFate::Runs) return false;
    ++workersStarted;
    runningFate_ = workersHang ? WorkerFate::Stalls : WorkerFate::Runs;
    if (!workerFates.empty()) {
        if (!workersHang) runningFate_ = workerFates.front();
        workerFates.pop_front();
    }
    if (runningFate_ == WorkerFate::Runs) {
        work(context);
    } else {
        ++workersGivenUp;
    }
    return true;
}

bool FakeNetOs::waitForWorker(uint32_t milliseconds) {
    if (runningFate_ == WorkerFate::Runs) return true;
    ticks += milliseconds;
    if (runningFate_ == WorkerFate::Cancelled && cancelButton) *cancelButton = 1;
    return false;
}

InternetHandle FakeNetOs::internetOpen(const char*) {
    ++internet.opens;
    return internet.openFails ? nullptr : reinterpret_cast<InternetHandle>(nextInternet_++);
}

InternetHandle FakeNetOs::internetOpenUrl(InternetHandle, const char* url, const char* headers, uint32_t flags) {
    if (workersGivenUp) ++libraryCallsAfterGiveUp;
    internet.urls.push_back(url);
    internet.openFlags.push_back(flags);
    internet.headers.push_back(headers);
    if (internet.openUrlFails) return nullptr;
    readingRequest_ = reinterpret_cast<InternetHandle>(nextInternet_++);
    // A new request rewinds the body, and from here on only its handle can be read.
    bodyOffset_ = 0;
    return readingRequest_;
}

bool FakeNetOs::internetReadFile(InternetHandle request, void* buffer, uint32_t capacity, uint32_t* bytesRead) {
    if (workersGivenUp) ++libraryCallsAfterGiveUp;
    if (request != readingRequest_) return false;
    size_t n = std::min({size_t(capacity), internet.chunk, internet.body.size() - bodyOffset_});
    // The end of the body normally reads as success with zero bytes; this switch turns it into a
    // failure.
    if (n == 0 && internet.readFailsAtEnd) return false;
    std::memcpy(buffer, internet.body.data() + bodyOffset_, n);
    bodyOffset_ += n;
    *bytesRead = uint32_t(n);
    if (internet.onRead) internet.onRead(bodyOffset_);
    return true;
}

void FakeNetOs::internetCloseHandle(InternetHandle handle) { internet.closedHandles.push_back(handle); }

bool FakeNetOs::httpQueryStatusCode(InternetHandle, uint32_t* statusCode) {
    if (internet.queryFails) return false;
    *statusCode = 200;
    // Each successful query uses up one scripted code; once they run out the answer is 200.
    if (!internet.statusCodes.empty()) {
        *statusCode = internet.statusCodes.front();
        internet.statusCodes.pop_front();
    }
    return true;
}

bool FakeNetOs::httpQueryRawHeaders(InternetHandle, char* buffer, uint32_t* length) {
    std::string text = "HTTP/1.1 200 OK\r\n";
    if (internet.contentLength >= 0) text += "Content-Length: " + std::to_string(internet.contentLength) + "\r\n";
    text += internet.headerLines + "\r\n";
    // The terminator needs room but is left out of the returned length.
    if (text.size() + 1 > *length) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = uint32_t(text.size());
    return true;
}

bool FakeNetOs::internetLastResponseInfo(uint32_t* error, char* buffer, uint32_t* length) {
    if (internet.responseInfoFails) return false;
    // One place is kept for the terminator, so the caller must pass a length of at least 1. Longer
    // text is cut.
    size_t n = std::min(internet.responseText.size(), size_t(*length) - 1);
    std::memcpy(buffer, internet.responseText.data(), n);
    buffer[n] = '\0';
    *length = uint32_t(n);
    *error = internet.responseError;
    return true;
}

bool FakeNetOs::internetSetOption(InternetHandle, uint32_t option, const void* data, uint32_t length) {
    // Stored with its explicit length, so zero bytes inside the option data survive.
    internet.options.push_back({option, std::string(static_cast<const char*>(data), length)});
    return true;
}

uint32_t FakeNetOs::internetErrorDialog(WindowHandle, InternetHandle, uint32_t, uint32_t) {
    ++internet.errorDialogs;
    return 0;
}

// --- the toy TLS provider ------------------------------------------------------

namespace {

constexpr int32_t kIllegalMessage = int32_t(0x80090326u);   // SEC_E_ILLEGAL_MESSAGE
constexpr int32_t kDecryptFailure = int32_t(0x80090330u);   // SEC_E_DECRYPT_FAILURE
constexpr int32_t kAlgorithmMismatch = int32_t(0x80090331u);
constexpr uint32_t kBufferMissing = 4;

}  // namespace

std::string FakeNetOs::tlsRecord(const std::string& plain) {
    char header[8];
    std::snprintf(header, sizeof header, "{%04zu", plain.size());
    return header + plain + "}";
}

std::string FakeNetOs::unwrapRecords(const std::string& wire) {
    std::string plain;
    for (size_t i = 0; i < wire.size();) {
        if (wire[i] == '{' && i + 5 <= wire.size()) {
            size_t length = std::stoul(wire.substr(i + 1, 4));
            plain += wire.substr(i + 5, length);
            i += 6 + length;
        } else if (wire[i] == '<') {
            size_t end = wire.find('>', i);
            i = end == std::string::npos ? wire.size() : end + 1;
        } else {
            ++i;
        }
    }
    return plain;
}

int32_t FakeNetOs::acquireTlsCredentials(uint32_t protocols, uint32_t flags, SecureHandle* credentials) {
    tls.protocolsAsked.push_back(protocols);
    tls.credentialFlags = flags;
    if (std::count(tls.refusedProtocols.begin(), tls.refusedProtocols.end(), protocols)) return kAlgorithmMismatch;
    ++tls.credentialsHeld;
    credentials->lower = 1;
    return kSecOk;
}

int32_t FakeNetOs::initializeTlsContext(SecureHandle*, SecureHandle* context, const char* target, uint32_t requests,
                                        SecureBuffer* input, uint32_t, SecureHandle* newContext,
                                        SecureBuffer* output, uint32_t) {
    tls.targets.push_back(target ? target : "");
    tls.requests = requests;
    std::string token;
    int32_t result = kSecOk;
    if (context == nullptr) {
        ++tls.contextsHeld;
        tls.shutDown = false;
        newContext->lower = 2;
        token = std::string("<hello ") + (target ? target : "") + ">";
        result = kSecContinueNeeded;
    } else if (tls.shutDown) {
        token = "<close_notify>";
    } else {
        std::string data(static_cast<const char*>(input[0].data), input[0].size);
        size_t end = data.find(']');
        if (data.empty() || (data[0] == '[' && end == std::string::npos)) {
            input[1].type = kBufferMissing;
            return kSecIncompleteMessage;
        }
        if (data[0] != '[') return kIllegalMessage;
        std::string word = data.substr(1, end - 1);
        if (word == "more") {
            token = "<more>";
            result = kSecContinueNeeded;
        } else if (word == "certreq") {
            // A server that asks for a client certificate: the first call
            // says the credentials hold none and takes nothing.
            if (!tls.certificateRequestSeen || tls.certificateRequestRepeats) {
                tls.certificateRequestSeen = true;
                return kSecIncompleteCredentials;
            }
            token = "<no certificate>";
            result = kSecContinueNeeded;
        } else if (word == "done") {
            token = "<finished>";
        } else if (word != "ticket") {
            return kIllegalMessage;
        }
        size_t rest = data.size() - end - 1;
        if (rest > 0) input[1] = {uint32_t(rest), kBufferExtra, nullptr};
    }
    if (!token.empty()) {
        char* copy = new char[token.size()];
        std::memcpy(copy, token.data(), token.size());
        output[0] = {uint32_t(token.size()), kBufferToken, copy};
        ++tls.buffersHeld;
    }
    return result;
}

int32_t FakeNetOs::queryTlsStreamSizes(SecureHandle*, StreamSizes* sizes) {
    *sizes = {5, 1, tls.maximumMessage, 4, 16};
    return kSecOk;
}

int32_t FakeNetOs::encryptTls(SecureHandle*, SecureBuffer* buffers, uint32_t count) {
    if (count != 4 || buffers[0].size != 5 || buffers[2].size != 1 || buffers[1].size > 9999) return kIllegalMessage;
    char header[8];
    std::snprintf(header, sizeof header, "{%04u", unsigned(buffers[1].size));
    std::memcpy(buffers[0].data, header, 5);
    static_cast<char*>(buffers[2].data)[0] = '}';
    return kSecOk;
}

int32_t FakeNetOs::decryptTls(SecureHandle*, SecureBuffer* buffers, uint32_t count) {
    if (count != 4) return kIllegalMessage;
    char* data = static_cast<char*>(buffers[0].data);
    size_t size = buffers[0].size;
    if (size == 0) return kSecIncompleteMessage;
    if (data[0] == '!') return kSecContextExpired;
    if (data[0] == '~') {
        buffers[1] = size > 1 ? SecureBuffer{uint32_t(size - 1), kBufferExtra, data + 1} : SecureBuffer{};
        return kSecRenegotiate;
    }
    if (data[0] != '{') return kDecryptFailure;
    if (size < 5) return kSecIncompleteMessage;
    size_t length = std::stoul(std::string(data + 1, 4));
    if (size < 6 + length) return kSecIncompleteMessage;
    if (data[5 + length] != '}') return kDecryptFailure;
    size_t rest = size - 6 - length;
    buffers[0] = {5, kBufferStreamHeader, data};
    buffers[1] = {uint32_t(length), kBufferData, data + 5};
    buffers[2] = {1, kBufferStreamTrailer, data + 5 + length};
    buffers[3] = rest ? SecureBuffer{uint32_t(rest), kBufferExtra, data + 6 + length} : SecureBuffer{};
    return kSecOk;
}

int32_t FakeNetOs::applyTlsControl(SecureHandle*, SecureBuffer* buffers, uint32_t count) {
    if (count == 1 && buffers[0].size == 4 && *static_cast<uint32_t*>(buffers[0].data) == kShutdownToken)
        tls.shutDown = true;
    return kSecOk;
}

void FakeNetOs::freeTlsBuffer(void* buffer) {
    delete[] static_cast<char*>(buffer);
    --tls.buffersHeld;
}

uint32_t FakeNetOs::verifyServerCertificate(SecureHandle*, const char* host, uint32_t* chainErrors) {
    *chainErrors = tls.chainErrors;
    tls.verifiedHost = host;
    return tls.certificateError;
}

void FakeNetOs::stampLastWriteTime(FileHandle, uint16_t dosDate, uint16_t dosTime) {
    stamps.push_back({dosDate, dosTime});
}

}  // namespace vexa::test
