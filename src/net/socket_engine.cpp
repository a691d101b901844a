#include "net/socket_engine.h"

#include <cstring>

#include "net/diagnostic_text.h"
#include "net/progress.h"
#include "net/redirect.h"
#include "net/request_text.h"
#include "net/response_scan.h"
#include "net/tls_channel.h"
#include "net/worker_call.h"

namespace vexa::net {

namespace {

constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
constexpr uint16_t kFamilyInet = 2;
// Longest wait between two looks at the cancel flag when no message comes.
constexpr uint32_t kWaitSliceMilliseconds = 20;
// A peer that keeps sending while we close is cut off after this many blocks.
constexpr int kDrainBlockLimit = 64;
constexpr size_t kStatusTextLimit = 250;

uint16_t toNetworkOrder(uint16_t port) {
    uint16_t value;
    unsigned char bytes[2] = {static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port & 0xFF)};
    std::memcpy(&value, bytes, 2);
    return value;
}

}  // namespace

void recordServerError(TransferState& transfer, size_t length, size_t codeStart) {
    transfer.status = kStatusServerError;
    size_t room = diagnosticRoom(transfer);
    if (room == 0) return;
    const char* prefix = transfer.diagnosticMode ? "ServerError=" : "\r\n\r\n";
    size_t limit = room - 1 < kStatusTextLimit ? room - 1 : kStatusTextLimit;
    size_t written = captureStatusText(prefix, transfer.receiveBuffer, length, codeStart, limit,
                                       transfer.textCursor);
    if (transfer.diagnosticMode) {
        transfer.textCursor += written;
        writeDiagnostic(transfer, "\r\n");
    }
}

namespace {

// Where received bytes go: the first block of the response, whose status
// line and header block are scanned, fills receiveBuffer; the body after it
// fills the larger bodyBuffer.
struct ReceiveArea {
    char* data;
    int32_t capacity;
};

ReceiveArea receiveArea(TransferState& transfer) {
    if (transfer.headerSeen) return {transfer.bodyBuffer, int32_t(kBodyBufferSize)};
    return {transfer.receiveBuffer, int32_t(kTransferBufferSize)};
}

// The status line and header block of a 2xx answer: its body goes to the
// file, framed by its transfer coding, else within the length it declares or
// the call allows.
size_t startBody(TransferState& transfer, const ResponseStart& start) {
    transfer.bodyStored = true;
    TransferCoding coding = findTransferCoding(transfer.receiveBuffer, start.codeStart, start.bodyStart);
    if (coding == TransferCoding::Refused) {
        failTransferWith(transfer, kStatusCodingRefused, "TransferEncoding=refused\r\n");
        return start.bodyStart;
    }
    transfer.chunked = coding == TransferCoding::Chunked;
    transfer.chunks = ChunkedBody{};
    // The chunks say where the body ends; a Content-Length beside them does not.
    const char* head = transfer.receiveBuffer;
    uint32_t declared = transfer.chunked ? kNoContentLength : findContentLength(head, start.codeStart, start.bodyStart);
    if (declared == kBadContentLength)
        failTransfer(transfer, kStatusBadLength);
    else if (declared != kNoContentLength && !declareBodyLength(transfer.body, declared))
        failTransfer(transfer, kStatusBodyTooLong);
    return start.bodyStart;
}

// A redirect's header block: the wait ends, and the call follows Location
// (download.cpp); without one it is a refusal like any other answer.
bool takeRedirect(TransferState& transfer, const char* data, size_t end, unsigned code) {
    size_t at = 0;
    size_t length = 0;
    if (!findField(data, 0, end, kLocationField, &at, &length) || length >= kRedirectUrlSize) return false;
    std::memcpy(transfer.location, data + at, length);
    transfer.location[length] = '\0';
    transfer.redirectCode = uint16_t(code);
    transfer.status = kStatusRedirected;
    return true;
}

// The first block of the answer, after any interim (1xx) answers: the
// status line and header block decide what its body is. Returns where the
// body's bytes begin (length when none of the block is body).
size_t readAnswer(TransferState& transfer, size_t length) {
    const char* block = transfer.receiveBuffer;
    size_t at = finalAnswerStart(block, length);
    if (at == kNoHeaderEnd) at = length;
    ResponseStart start = examineResponse(block + at, length - at);
    start.codeStart += at;
    start.bodyStart += at;
    AnswerHead head = readAnswerHead(block + at, length - at);
    bool whole = head.end <= length - at;
    if (whole && isRedirectStatus(head.code) && takeRedirect(transfer, block + at, head.end, head.code)) return length;
    if (start.codeStart >= length)
        failTransferWith(transfer, kStatusServerError, kNoAnswerLine);
    else if (!start.success)
        recordServerError(transfer, length, start.codeStart);
    else if (!start.headerEnded)
        failTransferWith(transfer, kStatusServerError,
                         length < kTransferBufferSize ? "Answer=cut\r\n" : "Answer=header too long\r\n");
    else
        return startBody(transfer, start);
    return length;
}

const char* chunkFaultLine(ChunkFault fault) {
    switch (fault) {
    case ChunkFault::BadSize: return "Chunked=size\r\n";
    case ChunkFault::Overflow: return "Chunked=overflow\r\n";
    default: return "Chunked=framing\r\n";
    }
}

// Received body bytes, in place: a chunked body leaves its data only.
int32_t decodeBody(TransferState& transfer, char* data, int32_t count) {
    if (!transfer.chunked || count <= 0) return count;
    count = int32_t(decodeChunks(transfer.chunks, data, size_t(count)));
    if (transfer.chunks.fault != ChunkFault::None)
        failTransferWith(transfer, kStatusCodingRefused, chunkFaultLine(transfer.chunks.fault));
    return count;
}

// Writes the pending bytes, after taking the status line and header block off
// the first block of the response.
void processReceiveBuffer(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    char* data = receiveArea(transfer).data;
    size_t length = size_t(transfer.pendingBytes);
    size_t dataStart = 0;
    int32_t count = int32_t(length);
    if (!transfer.headerSeen && length > 0) {
        transfer.headerSeen = true;
        dataStart = readAnswer(transfer, length);
        count = decodeBody(transfer, data + dataStart, int32_t(length - dataStart));
    }
    transfer.pendingBytes = 0;
    if (!transfer.bodyStored || transfer.status < 0) return;
    BodyVerdict verdict = takeBody(transfer.body, count, &count);
    if (transfer.outputFile && count > 0) {
        if (client.files.writeFile(transfer.outputFile.get(), data + dataStart, count) != count)
            failTransfer(transfer, kStatusWriteFailed);
    }
    if (verdict == BodyVerdict::TooLong) failTransfer(transfer, kStatusBodyTooLong);
    if (transfer.chunked && chunksEnded(transfer.chunks)) verdict = BodyVerdict::Complete;
    // The body is complete: the wait ends as if the server had closed.
    if (verdict == BodyVerdict::Complete && transfer.status == 0) transfer.status = kStatusClosedOk;
}

// The declared body (or the last chunk) has fully arrived in the buffer:
// write it now rather than wait for a fuller buffer or the close.
bool declaredBodyPending(const TransferState& transfer) {
    if (transfer.chunked) return chunksEnded(transfer.chunks) || transfer.status < 0;
    return transfer.bodyStored && transfer.body.declared >= 0 &&
           transfer.body.received + transfer.pendingBytes >= transfer.body.declared;
}

// The header block of the final answer has arrived whole, and with it all
// that decides the answer: a refusal or a redirect, a transfer coding, a
// Content-Length that is refused, or the whole declared body. It is processed
// now, so that a complete answer on a connection that the server keeps open
// ends at once; otherwise the buffer fills as before.
bool answerDecided(const TransferState& transfer) {
    if (transfer.headerSeen || transfer.pendingBytes == 0) return false;
    size_t length = size_t(transfer.pendingBytes);
    size_t at = finalAnswerStart(transfer.receiveBuffer, length);
    if (at == kNoHeaderEnd) return false;
    const char* data = transfer.receiveBuffer + at;
    length -= at;
    AnswerHead head = readAnswerHead(data, length);
    if (head.end > length) return false;
    if (head.code / 100 != 2 || findTransferCoding(data, 0, head.end) != TransferCoding::None) return true;
    uint32_t declared = findContentLength(data, 0, head.end);
    if (declared == kNoContentLength) return false;
    return declared > uint32_t(kBodyCeiling) || length - head.end >= declared;
}

// The low-speed limit, checked as bytes arrive (a server that sends none at
// all meets the silence deadline): at the end of each stretch, one as long as
// the silence deadline, a stretch that brought less than the limit ends the
// transfer; else the next stretch begins. The first starts at the connection.
// It counts what the socket brings, a TLS handshake and records not yet
// whole included: a server that trickles those is as slow as any other.
void checkLowSpeed(TransferState& transfer, uint32_t count) {
    uint32_t now = transfer.lastActivity;
    transfer.windowBytes += count;
    uint32_t elapsed = now - transfer.windowStart;
    if (elapsed < transfer.silenceDeadline) return;
    if (transfer.windowBytes < elapsed * kLowSpeedBytesPerMillisecond) failTransfer(transfer, kStatusTooSlow);
    transfer.windowStart = now;
    transfer.windowBytes = 0;
}

}  // namespace

void noteBytesArrived(DownloadClient& client, int32_t count) {
    TransferState& transfer = client.transfer;
    transfer.lastActivity = client.net.tickCount();
    checkLowSpeed(transfer, uint32_t(count));
}

namespace {

enum class ReceiveEnd { WouldBlock, BufferFull, Closed, Failed };

// Receives into the free part of the buffer until the socket has nothing more,
// the buffer is full, or the peer closed. During the SOCKS handshake the
// reply collects there too, uncounted, until the handshake has read its code
// and drops it; a SOCKS server that floods the handshake only fills the buffer.
ReceiveEnd fillReceiveBuffer(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    ReceiveArea area = receiveArea(transfer);
    // Nothing called here closes the session, so it is asked once.
    bool overTls = transfer.tls.inUse;
    while (transfer.pendingBytes < area.capacity) {
        char* free = area.data + transfer.pendingBytes;
        int32_t room = area.capacity - transfer.pendingBytes;
        int32_t result = overTls ? receiveTls(client, free, room)
                                 : client.net.receiveSocket(transfer.socket.get(), free, room);
        if (result == kTlsFailed) return ReceiveEnd::Failed;
        if (result < 0) {
            if (client.net.lastSocketError() == kWouldBlock) return ReceiveEnd::WouldBlock;
            transfer.status = kStatusReceiveFailed;
            return ReceiveEnd::Failed;
        }
        if (result == 0) return ReceiveEnd::Closed;
        if (!overTls) noteBytesArrived(client, result);
        if (transfer.headerSeen) result = decodeBody(transfer, free, result);
        transfer.pendingBytes += result;
        if (transfer.handshake == ProxyHandshake::None) addProgress(transfer, result);
        if (transfer.status < 0) return ReceiveEnd::Failed;
    }
    return ReceiveEnd::BufferFull;
}

void lookUpOnWorker(void* context) {
    HostLookup& lookup = *static_cast<HostLookup*>(context);
    lookup.address = lookup.net->lookupHostAddress(lookup.name);
}

// The system's lookup blocks for as long as its resolver takes, which no
// WinSock 1.1 setting bounds: it runs on the worker within the connect deadline.
uint32_t lookUpHost(DownloadClient& client, const char* name) {
    TransferState& transfer = client.transfer;
    if (transfer.lookupGivenUp) return client.net.lookupHostAddress(name);
    HostLookup& lookup = transfer.hostLookup;
    lookup.net = &client.net;
    copyText(lookup.name, sizeof lookup.name, name);
    bool connecting = transfer.connecting;
    transfer.connecting = true;   // a lookup that is given up is a connect that timed out
    bool answered = runOnWorker(client, lookUpOnWorker, &lookup, transfer.connectDeadline);
    transfer.connecting = connecting;
    if (answered) return lookup.address;
    transfer.lookupGivenUp = true;
    return 0;
}

}  // namespace

uint32_t resolveHost(DownloadClient& client, const char* name) {
    if (name[0] == '\0') return 0;
    uint32_t address = client.net.parseDottedAddress(name);
    if (address == kNoAddress) {
        // The parser gives the broadcast address and a failure the same value.
        if (std::strcmp(name, "255.255.255.255") == 0) return kNoAddress;
        address = lookUpHost(client, name);
    }
    return address;
}

void connectToHost(DownloadClient& client, const char* name, uint16_t port) {
    TransferState& transfer = client.transfer;
    // The connect call copies the address: it is needed only for the call.
    PeerAddress peer;
    peer.address = resolveHost(client, name);
    if (peer.address == 0) {
        if (transfer.status >= 0) transfer.status = kStatusUnresolved;   // a lookup's time-out stays
        return;
    }
    OwnedSocket socket(client.net, client.net.createStreamSocket());
    if (!socket) {
        transfer.status = kStatusSocketFailed;
        return;
    }
    if (!client.net.selectSocketEvents(socket.get(), transfer.notifyWindow, kSocketEventMessage, kSocketEventMask)) {
        transfer.status = kStatusSelectFailed;
        return;
    }
    transfer.connecting = true;
    transfer.lastActivity = client.net.tickCount();
    peer.family = kFamilyInet;
    peer.portNetworkOrder = toNetworkOrder(port);
    if (client.net.connectSocket(socket.get(), peer) != 0 &&
        client.net.lastSocketError() != kWouldBlock) {
        transfer.status = kStatusConnectFailed;
        return;
    }
    transfer.socket = static_cast<OwnedSocket&&>(socket);
}

namespace {

// The stream has ended. A TLS body without a declared length is whole only
// when the server said so with close_notify: a bare close there is as likely
// a connection cut on the way.
void endOfStream(TransferState& transfer) {
    if (transfer.chunked && !chunksEnded(transfer.chunks))
        failTransferWith(transfer, kStatusBodyCut, "Chunked=cut\r\n");
    bool unframed = transfer.bodyStored && !transfer.chunked && transfer.body.declared < 0;
    bool cut = bodyCutShort(transfer.body) || (transfer.tls.inUse && unframed && !transfer.tls.closeNotify);
    if (transfer.status >= 0 && cut) failTransfer(transfer, kStatusBodyCut);
    // A redirect that arrived with the end is still followed.
    if (transfer.status >= 0 && transfer.status != kStatusRedirected) transfer.status = kStatusClosedOk;
}

}  // namespace

int32_t sendPendingRequest(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    // In a TLS session only what the provider sealed goes out, never the text.
    const char* data = transfer.requestBuffer;
    size_t length = size_t(transfer.requestLength);
    if (transfer.tls.inUse) {
        data = transfer.tls.out;
        length = transfer.tls.outLength;
    }
    if (length == 0) return 0;
    // A request that would block part-way goes on where it stopped at the next
    // FD_WRITE; sending it again from its start would garble it on the wire.
    size_t sent = size_t(transfer.requestSent) < length ? size_t(transfer.requestSent) : 0;
    size_t sentNow = 0;
    if (transfer.socket) {
        while (sent < length) {
            int result = client.net.sendSocket(transfer.socket.get(), data + sent, int(length - sent));
            if (result < 0) {
                if (client.net.lastSocketError() != kWouldBlock) transfer.status = kStatusSendFailed;
                break;
            }
            sent += size_t(result);
            sentNow += size_t(result);
        }
    }
    transfer.requestSent = int32_t(sent);
    if (sent == length) {
        transfer.requestLength = 0;
        transfer.requestSent = 0;
        transfer.tls.outLength = 0;
    }
    return int32_t(sentNow);
}

void receiveData(DownloadClient& client, bool peerClosed) {
    TransferState& transfer = client.transfer;
    // After the peer closed, everything still queued is read now: nothing
    // arrives later, and the result is decided on the whole body.
    for (;;) {
        ReceiveEnd end = fillReceiveBuffer(client);
        if (transfer.handshake != ProxyHandshake::None) return;
        bool last = end == ReceiveEnd::Closed || end == ReceiveEnd::Failed ||
                    (peerClosed && end == ReceiveEnd::WouldBlock);
        // The buffer is written only when less than one segment is free or the
        // peer is done, so the file gets few large writes.
        bool nearlyFull = transfer.pendingBytes > receiveArea(transfer).capacity - int32_t(kSegmentSize);
        if (nearlyFull || last || declaredBodyPending(transfer) || answerDecided(transfer))
            processReceiveBuffer(client);
        // close_notify belongs to this transfer's session only: a plain
        // connection never had one, and openTls sets the flag afresh.
        if (end == ReceiveEnd::Closed && transfer.tls.inUse && transfer.tls.closeNotify) endOfStream(transfer);
        if (last || (!peerClosed && !tlsHoldsData(transfer.tls)) || transfer.status != 0) return;
    }
}

int32_t handleSocketEvent(DownloadClient& client, uint32_t message, uintptr_t, intptr_t lParam) {
    if (message != kSocketEventMessage) return 0;
    TransferState& transfer = client.transfer;
    uint32_t parameter = uint32_t(lParam);
    if ((parameter >> 16) != 0) transfer.status = kStatusEventError;
    switch (parameter & 0xFFFF) {
    case kEventRead:
        if (transfer.socket) receiveData(client, false);
        // A handshake's wait ends as its reply comes (SOCKS4's code is its
        // second byte); the handshake reads what has arrived.
        if (transfer.handshake != ProxyHandshake::None && transfer.status >= 0 && transfer.pendingBytes >= 2)
            transfer.status = kStatusReady;
        break;
    case kEventWrite:
        sendPendingRequest(client);
        break;
    case kEventConnect:
        transfer.connecting = false;
        transfer.lastActivity = client.net.tickCount();
        transfer.windowStart = transfer.lastActivity;
        transfer.windowBytes = 0;
        if (transfer.status >= 0) transfer.status = kStatusReady;
        break;
    case kEventClose:
        if (transfer.socket) receiveData(client, true);
        endOfStream(transfer);
        break;
    default:
        break;
    }
    return 0;
}

namespace {

// Ends the wait as a failure once the deadline that applies has passed.
bool deadlinePassed(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    uint32_t deadline = transfer.connecting ? transfer.connectDeadline : transfer.silenceDeadline;
    if (client.net.tickCount() - transfer.lastActivity < deadline) return false;
    failTransfer(transfer, kStatusTimedOut);
    return true;
}

}  // namespace

void waitForTransfer(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    // Sleeps between messages instead of polling the queue: a socket event
    // wakes the wait at once, and the slice bounds how late a cancel flag set
    // by someone else is seen.
    while (transfer.status == 0 && !cancelRequested(transfer) && !deadlinePassed(client)) {
        if (client.net.dispatchWindowMessage(transfer.notifyWindow)) continue;
        if (transfer.status != 0) break;
        client.net.waitForMessage(kWaitSliceMilliseconds);
    }
}

void closeConnection(DownloadClient& client, WindowHandle window) {
    TransferState& transfer = client.transfer;
    if (!transfer.socket) return;
    closeTls(client);
    SocketHandle socket = transfer.socket.get();
    if (window != nullptr && !client.net.selectSocketEvents(socket, window, 0, 0) && transfer.status >= 0)
        transfer.status = kStatusDeselectFailed;
    if (client.net.shutdownSending(socket)) {
        // What is still arrived is read and dropped: the result is decided
        // and the file closed, so none of it belongs to the download.
        char block[1024];
        for (int i = 0; i < kDrainBlockLimit; ++i)
            if (client.net.receiveSocket(socket, block, int(sizeof block)) <= 0) break;
        if (cancelRequested(transfer)) client.net.setLingerReset(socket);
    }
    transfer.socket.reset();
    // Events that the socket posted before its notifications were switched
    // off are still queued; left there, a late FD_CLOSE would end the connect
    // wait of the next call before its socket is connected.
    if (window != nullptr) client.net.discardWindowMessages(window, kSocketEventMessage);
}

}  // namespace vexa::net
