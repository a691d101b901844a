#include "net/tls_channel.h"

#include <cstdio>
#include <cstring>

#include "net/diagnostic_text.h"
#include "net/socket_engine.h"

namespace vexa::net {

namespace {

constexpr int32_t kSecNoRoom = int32_t(0x80090300u);   // SEC_E_INSUFFICIENT_MEMORY

// The protocols asked for, newest first: TLS 1.2 and 1.3; TLS 1.2 alone
// where the system does not know 1.3; the system's own choice only where it
// refuses even that (old systems that offer nothing newer).
constexpr uint32_t kProtocolChoices[] = {kProtocolTls12 | kProtocolTls13, kProtocolTls12, kProtocolSystemDefault};

}  // namespace

bool refuseTls(TransferState& transfer, const char* stage, int32_t code) {
    // As failTransferWith: the first failure of a transfer stays, with its line.
    if (transfer.status < 0) return false;
    transfer.status = kStatusSecureRefused;
    writeDiagnosticLine(transfer, code ? "Tls=%s 0x%08X\r\n" : "Tls=%s\r\n", stage, unsigned(code));
    return false;
}

namespace {

bool queueOutput(TlsSession& tls, const void* data, uint32_t size) {
    if (size > kTlsOutputSize - tls.outLength) return false;
    std::memcpy(tls.out + tls.outLength, data, size);
    tls.outLength += size;
    return true;
}

// The provider leaves the bytes it did not take at the end of its input and
// names their count in an extra buffer; they start the next message.
void keepExtra(TlsSession& tls, const SecureBuffer* extra) {
    uint32_t kept = extra && extra->type == kBufferExtra && extra->size <= tls.inLength ? extra->size : 0;
    tls.inStart += tls.inLength - kept;
    tls.inLength = kept;
}

// One call of InitializeSecurityContext on input (none on the first call and
// for close_notify); a token it gives waits in the output.
int32_t stepContext(DownloadClient& client, SecureBuffer* input) {
    TransferState& transfer = client.transfer;
    TlsSession& tls = transfer.tls;
    SecureBuffer output = {0, kBufferToken, nullptr};
    int32_t result = client.net.initializeTlsContext(&tls.credentials, tls.contextMade ? &tls.context : nullptr,
                                                     tls.host, kContextRequests, input, 2, &tls.context, &output, 1);
    bool going = result == kSecOk || result == kSecContinueNeeded;
    tls.contextMade |= going;
    if (output.data) {
        if (going && !queueOutput(tls, output.data, output.size)) result = kSecNoRoom;
        client.net.freeTlsBuffer(output.data);
    }
    return result;
}

// The handshake on what has arrived; a token goes out at once (or at the
// next FD_WRITE).
bool handshakeStep(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    TlsSession& tls = transfer.tls;
    SecureBuffer input[2] = {{tls.inLength, kBufferToken, tls.in + tls.inStart}, {}};
    int32_t result = stepContext(client, tls.contextMade ? input : nullptr);
    if (result == kSecIncompleteMessage) {
        tls.needMore = true;
        return true;
    }
    // The server asks for a client certificate, and we have none to give:
    // asked once more with the same input, the provider goes on without one
    // (servers that only offer client authentication still answer).
    if (result == kSecIncompleteCredentials && !tls.certificateAsked) {
        tls.certificateAsked = true;
        return true;
    }
    if (result != kSecOk && result != kSecContinueNeeded) return refuseTls(transfer, "handshake", result);
    keepExtra(tls, &input[1]);
    if (result == kSecOk) {
        tls.handshaking = false;
        if (!tls.established && transfer.status >= 0) transfer.status = kStatusReady;
        tls.established = true;
    }
    sendPendingRequest(client);
    return true;
}

// One call of DecryptMessage on what has arrived.
bool decryptStep(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    TlsSession& tls = transfer.tls;
    SecureBuffer buffers[4] = {{tls.inLength, kBufferData, tls.in + tls.inStart}, {}, {}, {}};
    int32_t result = client.net.decryptTls(&tls.context, buffers, 4);
    if (result == kSecIncompleteMessage) {
        tls.needMore = true;
        return true;
    }
    if (result == kSecContextExpired) {
        tls.ended = tls.closeNotify = true;
        return true;
    }
    if (result != kSecOk && result != kSecRenegotiate) return refuseTls(transfer, "record", result);
    const SecureBuffer* extra = nullptr;
    bool emptyRecord = false;
    for (const SecureBuffer& buffer : buffers) {
        if (buffer.type == kBufferExtra) extra = &buffer;
        if (buffer.type != kBufferData || result != kSecOk) continue;
        tls.plain = static_cast<const char*>(buffer.data);
        tls.plainLength = buffer.size;
        emptyRecord = buffer.size == 0;
    }
    keepExtra(tls, extra);
    // Wine's provider reports close_notify as a record without plaintext
    // rather than as SEC_I_CONTEXT_EXPIRED. One that is the last of what has
    // arrived is taken as that end; the server may wait for ours before it
    // closes, so waiting on would only run into the silence deadline.
    if (emptyRecord && tls.inLength == 0) tls.ended = tls.closeNotify = true;
    // The server asks for a new handshake, or (TLS 1.3) sends a ticket or a
    // key update: InitializeSecurityContext takes what is left at once (the
    // provider may hold the message itself), and what follows until it is done.
    if (result == kSecRenegotiate) {
        tls.handshaking = true;
        return handshakeStep(client);
    }
    return true;
}

}  // namespace

bool openTls(DownloadClient& client, const char* host) {
    TransferState& transfer = client.transfer;
    TlsSession& tls = transfer.tls;
    tls.contextMade = tls.established = tls.needMore = tls.ended = tls.closeNotify = tls.certificateAsked = false;
    tls.inStart = tls.inLength = tls.plainLength = tls.outLength = 0;
    tls.host = host;
    int32_t result = -1;
    for (uint32_t protocols : kProtocolChoices) {
        result = client.net.acquireTlsCredentials(protocols, kCredentialFlags, &tls.credentials);
        if (result == kSecOk) break;
    }
    if (result != kSecOk) return refuseTls(transfer, "handshake", result);
    tls.inUse = tls.handshaking = true;
    transfer.status = kStatusNone;
    if (!handshakeStep(client)) return false;
    waitForTransfer(client);
    // The server hung up before the handshake was done.
    if (transfer.status == kStatusClosedOk) refuseTls(transfer, "handshake", kSecIncompleteMessage);
    if (transfer.status < 0 || cancelRequested(transfer)) return false;
    uint32_t chainErrors = 0;
    uint32_t refused = client.net.verifyServerCertificate(&tls.context, host, &chainErrors);
    // Some SSL policies (Wine's) let a chain pass that ends short of any
    // root, an issuer nobody has; Windows' own refuses it, and so do we.
    if (refused == 0 && (chainErrors & kChainIsPartial)) refused = kCertChaining;
    if (refused != 0) return refuseTls(transfer, "certificate", int32_t(refused));
    result = client.net.queryTlsStreamSizes(&tls.context, &tls.sizes);
    if (result != kSecOk) return refuseTls(transfer, "handshake", result);
    transfer.status = kStatusNone;
    return true;
}

bool sealRequest(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    TlsSession& tls = transfer.tls;
    const StreamSizes& sizes = tls.sizes;
    const char* text = transfer.requestBuffer;
    uint32_t left = uint32_t(transfer.requestLength);
    while (left > 0) {
        uint32_t part = left < sizes.maximumMessage ? left : sizes.maximumMessage;
        char* record = tls.out + tls.outLength;
        int32_t result = kSecNoRoom;
        if (part > 0 && sizes.header + part + sizes.trailer <= kTlsOutputSize - tls.outLength) {
            std::memcpy(record + sizes.header, text, part);
            SecureBuffer buffers[4] = {{sizes.header, kBufferStreamHeader, record},
                                       {part, kBufferData, record + sizes.header},
                                       {sizes.trailer, kBufferStreamTrailer, record + sizes.header + part},
                                       {}};
            result = client.net.encryptTls(&tls.context, buffers, 4);
            tls.outLength += buffers[0].size + buffers[1].size + buffers[2].size;
        }
        if (result != kSecOk) return refuseTls(transfer, "record", result);
        text += part;
        left -= part;
    }
    return true;
}

int32_t receiveTls(DownloadClient& client, char* buffer, int32_t capacity) {
    TransferState& transfer = client.transfer;
    TlsSession& tls = transfer.tls;
    for (;;) {
        if (tls.plainLength > 0) {
            uint32_t count = tls.plainLength < uint32_t(capacity) ? tls.plainLength : uint32_t(capacity);
            std::memcpy(buffer, tls.plain, count);
            tls.plain += count;
            tls.plainLength -= count;
            return int32_t(count);
        }
        if (tls.ended) return 0;
        if (tls.inLength > 0 && !tls.needMore) {
            if (!(tls.handshaking ? handshakeStep(client) : decryptStep(client))) return kTlsFailed;
            continue;
        }
        // Nothing before inStart is needed any more: the provider has taken
        // it, and its plaintext is handed on.
        std::memmove(tls.in, tls.in + tls.inStart, tls.inLength);
        tls.inStart = 0;
        // A message larger than the whole input buffer never completes.
        if (tls.inLength == kTlsInputSize) {
            refuseTls(transfer, tls.handshaking ? "handshake" : "record", kSecIncompleteMessage);
            return kTlsFailed;
        }
        int received = client.net.receiveSocket(transfer.socket.get(), tls.in + tls.inLength,
                                                int(kTlsInputSize - tls.inLength));
        if (received < 0) return kTlsWouldBlock;
        if (received == 0) {
            tls.ended = true;
            // Ciphertext that never became a whole record: what the close cut
            // off is named, not taken for an answer that never came.
            if (tls.inLength == 0 || tls.handshaking) return 0;
            refuseTls(transfer, "record", kSecIncompleteMessage);
            return kTlsFailed;
        }
        noteBytesArrived(client, received);
        tls.inLength += uint32_t(received);
        tls.needMore = false;
    }
}

bool tlsHoldsData(const TlsSession& tls) {
    return tls.inUse && (tls.plainLength > 0 || (tls.inLength > 0 && !tls.needMore));
}

void closeTls(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    TlsSession& tls = transfer.tls;
    if (!tls.inUse) return;
    uint32_t token = kShutdownToken;
    SecureBuffer control = {sizeof token, kBufferToken, &token};
    // Best effort: a server that is already gone leaves the outcome as it was.
    int32_t status = transfer.status;
    if (tls.established && client.net.applyTlsControl(&tls.context, &control, 1) == kSecOk &&
        stepContext(client, nullptr) == kSecOk)
        sendPendingRequest(client);
    transfer.status = status;
    if (tls.contextMade) client.net.deleteTlsContext(&tls.context);
    client.net.freeTlsCredentials(&tls.credentials);
    tls.inUse = tls.contextMade = tls.established = tls.handshaking = false;
}

}  // namespace vexa::net
