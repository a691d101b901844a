#include "net/socket_engine.h"

#include <cstring>

#include "net/diagnostic_text.h"
#include "net/progress.h"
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
// file, within the length it declares or the call allows.
size_t startBody(TransferState& transfer, const ResponseStart& start) {
    transfer.bodyStored = true;
    uint32_t declared = findContentLength(transfer.receiveBuffer, start.codeStart, start.bodyStart);
    if (declared == kBadContentLength)
        failTransfer(transfer, kStatusBadLength);
    else if (declared != kNoContentLength && !declareBodyLength(transfer.body, declared))
        failTransfer(transfer, kStatusBodyTooLong);
    return start.bodyStart;
}

// Writes the pending bytes, after taking the status line and header block off
// the first block of the response.
void processReceiveBuffer(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    const char* data = receiveArea(transfer).data;
    size_t length = size_t(transfer.pendingBytes);
    size_t dataStart = 0;
    if (!transfer.headerSeen && length > 0) {
        transfer.headerSeen = true;
        ResponseStart start = examineResponse(transfer.receiveBuffer, length);
        if (!start.success) {
            recordServerError(transfer, length, start.codeStart);
            dataStart = start.codeStart;
        } else if (!start.headerEnded) {
            // No empty line within a full buffer: not a response we can store.
            transfer.status = kStatusServerError;
            dataStart = length;
        } else {
            dataStart = startBody(transfer, start);
        }
    }
    int32_t count = int32_t(length - dataStart);
    transfer.pendingBytes = 0;
    BodyVerdict verdict = BodyVerdict::More;
    if (transfer.bodyStored) {
        if (transfer.status < 0) return;
        verdict = takeBody(transfer.body, count, &count);
    }
    if (transfer.outputFile && count > 0) {
        if (client.files.writeFile(transfer.outputFile.get(), data + dataStart, count) != count)
            failTransfer(transfer, kStatusWriteFailed);
    }
    if (verdict == BodyVerdict::TooLong) failTransfer(transfer, kStatusBodyTooLong);
    // The declared body is complete: the wait ends as if the server had closed.
    if (verdict == BodyVerdict::Complete && transfer.status == 0) transfer.status = kStatusClosedOk;
}

// The declared body has fully arrived in the buffer: write it now rather than
// wait for a fuller buffer or the close.
bool declaredBodyPending(const TransferState& transfer) {
    return transfer.bodyStored && transfer.body.declared >= 0 &&
           transfer.body.received + transfer.pendingBytes >= transfer.body.declared;
}

// The header block of the answer has arrived whole, and with it all that
// decides the answer: a Content-Length that is refused, or the whole declared
// body (of a failure's answer too, which goes to the file from its code on).
// It is processed now, so that a complete answer on a connection that the
// server keeps open ends at once; otherwise the buffer fills as before.
bool answerDecided(const TransferState& transfer) {
    if (transfer.headerSeen || transfer.pendingBytes == 0) return false;
    size_t length = size_t(transfer.pendingBytes);
    ResponseStart start = examineResponse(transfer.receiveBuffer, length);
    if (!start.success || !start.headerWhole) return false;
    uint32_t declared = findContentLength(transfer.receiveBuffer, start.codeStart, start.bodyStart);
    if (declared == kNoContentLength) return false;
    return declared > uint32_t(kBodyCeiling) || length - start.bodyStart >= declared;
}

// The low-speed limit, checked as bytes arrive (a server that sends none at
// all meets the silence deadline): at the end of each stretch, one as long as
// the silence deadline, a stretch that brought less than the limit ends the
// transfer; else the next stretch begins. The first starts at the connection.
void checkLowSpeed(TransferState& transfer, uint32_t count) {
    uint32_t now = transfer.lastActivity;
    transfer.windowBytes += count;
    uint32_t elapsed = now - transfer.windowStart;
    if (elapsed < transfer.silenceDeadline) return;
    if (transfer.windowBytes < elapsed * kLowSpeedBytesPerMillisecond) failTransfer(transfer, kStatusTooSlow);
    transfer.windowStart = now;
    transfer.windowBytes = 0;
}

enum class ReceiveEnd { WouldBlock, BufferFull, Closed, Failed };

// Receives into the free part of the buffer until the socket has nothing more,
// the buffer is full, or the peer closed. During the SOCKS handshake the
// reply collects there too, uncounted, until the handshake has read its code
// and drops it; a SOCKS server that floods the handshake only fills the buffer.
ReceiveEnd fillReceiveBuffer(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    ReceiveArea area = receiveArea(transfer);
    while (transfer.pendingBytes < area.capacity) {
        char* free = area.data + transfer.pendingBytes;
        int32_t room = area.capacity - transfer.pendingBytes;
        int32_t result = transfer.tls.inUse ? receiveTls(client, free, room)
                                            : client.net.receiveSocket(transfer.socketHandle, free, room);
        if (result == kTlsFailed) return ReceiveEnd::Failed;
        if (result < 0) {
            if (client.net.lastSocketError() == kWouldBlock) return ReceiveEnd::WouldBlock;
            transfer.status = kStatusReceiveFailed;
            return ReceiveEnd::Failed;
        }
        if (result == 0) return ReceiveEnd::Closed;
        transfer.lastActivity = client.net.tickCount();
        checkLowSpeed(transfer, uint32_t(result));
        transfer.pendingBytes += result;
        if (!transfer.socksPhase) addProgress(transfer, result);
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
    lookup.address = 0;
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
    transfer.peerAddress = PeerAddress{};
    transfer.peerAddress.address = resolveHost(client, name);
    if (transfer.peerAddress.address == 0) {
        if (transfer.status >= 0) transfer.status = kStatusUnresolved;   // a lookup's time-out stays
        return;
    }
    SocketHandle socket = client.net.createStreamSocket();
    if (socket == kNoSocket) {
        transfer.status = kStatusSocketFailed;
        transfer.socketHandle = kNoSocket;
        return;
    }
    if (!client.net.selectSocketEvents(socket, transfer.notifyWindow, kSocketEventMessage, kSocketEventMask)) {
        transfer.status = kStatusSelectFailed;
        client.net.closeSocket(socket);
        transfer.socketHandle = kNoSocket;
        return;
    }
    transfer.connecting = true;
    transfer.lastActivity = client.net.tickCount();
    transfer.peerAddress.family = kFamilyInet;
    transfer.peerAddress.portNetworkOrder = toNetworkOrder(port);
    if (client.net.connectSocket(socket, transfer.peerAddress) != 0 &&
        client.net.lastSocketError() != kWouldBlock) {
        transfer.status = kStatusConnectFailed;
        client.net.closeSocket(socket);
        transfer.socketHandle = kNoSocket;
        return;
    }
    transfer.socketHandle = socket;
}

namespace {

// The stream has ended. A TLS body without a declared length is whole only
// when the server said so with close_notify: a bare close there is as likely
// a connection cut on the way.
void endOfStream(TransferState& transfer) {
    bool cut = bodyCutShort(transfer.body) || (transfer.tls.inUse && transfer.bodyStored &&
                                               transfer.body.declared < 0 && !transfer.tls.closeNotify);
    if (transfer.status >= 0 && cut) failTransfer(transfer, kStatusBodyCut);
    if (transfer.status >= 0) transfer.status = kStatusClosedOk;
}

}  // namespace

int32_t sendPendingRequest(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    // The SOCKS4 request holds zero bytes and goes by its length; a CONNECT
    // sent in the same phase is text. In a TLS session only what the provider
    // sealed goes out, never the text.
    const char* data = transfer.requestBuffer;
    size_t length = transfer.socksPhase && transfer.requestBuffer[0] == kSocks4Version
                        ? kSocks4RequestSize
                        : strnlen(transfer.requestBuffer, kTransferBufferSize - 1);
    if (transfer.tls.inUse) {
        data = transfer.tls.out;
        length = transfer.tls.outLength;
    }
    if (length == 0) return 0;
    // A request that would block part-way goes on where it stopped at the next
    // FD_WRITE; sending it again from its start would garble it on the wire.
    size_t sent = size_t(transfer.requestSent) < length ? size_t(transfer.requestSent) : 0;
    size_t sentNow = 0;
    if (transfer.socketHandle != kNoSocket) {
        while (sent < length) {
            int result = client.net.sendSocket(transfer.socketHandle, data + sent, int(length - sent));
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
        transfer.requestBuffer[0] = '\0';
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
        if (transfer.socksPhase) return;
        bool last = end == ReceiveEnd::Closed || end == ReceiveEnd::Failed ||
                    (peerClosed && end == ReceiveEnd::WouldBlock);
        // The buffer is written only when less than one segment is free or the
        // peer is done, so the file gets few large writes.
        bool nearlyFull = transfer.pendingBytes > receiveArea(transfer).capacity - int32_t(kSegmentSize);
        if (nearlyFull || last || declaredBodyPending(transfer) || answerDecided(transfer))
            processReceiveBuffer(client);
        if (end == ReceiveEnd::Closed && transfer.tls.closeNotify) endOfStream(transfer);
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
        if (transfer.socketHandle != kNoSocket) receiveData(client, false);
        // The reply's code is its second byte.
        if (transfer.socksPhase && transfer.status >= 0 && transfer.pendingBytes >= 2)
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
        if (transfer.socketHandle != kNoSocket) receiveData(client, true);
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
    if (transfer.socketHandle == kNoSocket) return;
    closeTls(client);
    SocketHandle socket = transfer.socketHandle;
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
    client.net.closeSocket(socket);
    transfer.socketHandle = kNoSocket;
    // Events that the socket posted before its notifications were switched
    // off are still queued; left there, a late FD_CLOSE would end the connect
    // wait of the next call before its socket is connected.
    if (window != nullptr) client.net.discardWindowMessages(window, kSocketEventMessage);
}

}  // namespace vexa::net
