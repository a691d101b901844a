#include "net/library_path.h"

#include <cstdio>

#include "net/base64.h"
#include "net/diagnostic_text.h"
#include "net/progress.h"
#include "net/request_url.h"

namespace vexa::net {

namespace {

constexpr uint32_t kOpenUrlFlags = 0x04400000;     // no cache write, keep connection
constexpr uint32_t kOptionProxyUser = 43;
constexpr uint32_t kOptionProxyPassword = 44;
constexpr uint32_t kProxyAuthenticationRequired = 407;
constexpr uint32_t kErrorDialogFlags = 7;          // filter for errors, change options, generate data
constexpr uint32_t kResponseTextLimit = 256;
constexpr uint32_t kOptionConnectTimeout = 2;
constexpr uint32_t kOptionSendTimeout = 5;
constexpr uint32_t kOptionReceiveTimeout = 6;
constexpr uint32_t kInternetTimeout = 12002;       // ERROR_INTERNET_TIMEOUT

struct StatusQuery {
    bool known = false;
    uint32_t code = 0;
};

StatusQuery queryStatus(DownloadClient& client, InternetHandle request) {
    StatusQuery query;
    if (request != nullptr) query.known = client.net.httpQueryStatusCode(request, &query.code);
    return query;
}

void passProxyCredentials(DownloadClient& client) {
    const ProxySettings& proxy = client.proxy;
    if (proxy.proxyUser.empty()) return;
    TransferState& transfer = client.transfer;
    client.net.internetSetOption(transfer.internetHandle, kOptionProxyUser,
                                 proxy.proxyUser.c_str(), uint32_t(proxy.proxyUser.size() + 1));
    client.net.internetSetOption(transfer.internetHandle, kOptionProxyPassword,
                                 proxy.proxyPassword.c_str(), uint32_t(proxy.proxyPassword.size() + 1));
}

// A library read returns only once its block is full, and the window's
// messages wait meanwhile. Blocks start at 30,720 bytes and double while full
// ones come quickly, up to the body block, because under Wine every read
// costs server round trips; a read that is slow halves the block again, so
// that a slow link keeps the window responsive.
constexpr uint32_t kQuickReadMilliseconds = 50;
constexpr uint32_t kSlowReadMilliseconds = 200;

uint32_t nextReadSize(uint32_t size, uint32_t got, uint32_t elapsed) {
    if (elapsed > kSlowReadMilliseconds) return size / 2 > kTransferBufferSize ? size / 2 : kTransferBufferSize;
    if (got == size && elapsed < kQuickReadMilliseconds) return size * 2 < kBodyBufferSize ? size * 2 : kBodyBufferSize;
    return size;
}

// A read that fails ends the body early: a time-out, a connection that ended
// before the declared length, or another break of the connection.
void failRead(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    if (client.net.lastInternetError() == kInternetTimeout)
        failTransfer(transfer, kStatusTimedOut, "Timeout=receive\r\n");
    else if (bodyCutShort(transfer.body))
        failTransfer(transfer, kStatusBodyCut, "BodyLength=short\r\n");
    else
        failTransfer(transfer, kStatusReceiveFailed, "ReadError=1\r\n");
}

void readBody(DownloadClient& client, InternetHandle request) {
    TransferState& transfer = client.transfer;
    uint32_t readSize = kTransferBufferSize;
    for (;;) {
        uint32_t got = 0;
        uint32_t started = client.net.tickCount();
        if (!client.net.internetReadFile(request, transfer.bodyBuffer, readSize, &got)) return failRead(client);
        if (got == 0 || cancelRequested(transfer)) break;
        if (got > readSize) got = readSize;
        uint32_t elapsed = client.net.tickCount() - started;
        int32_t take = 0;
        BodyVerdict verdict = takeBody(transfer.body, int32_t(got), &take);
        if (transfer.outputFile != kNoFile && client.os.writeFile(transfer.outputFile, transfer.bodyBuffer, take) != take)
            return failTransfer(transfer, kStatusWriteFailed, "WriteError=1\r\n");
        addProgress(transfer, take);
        if (verdict == BodyVerdict::TooLong) return failTransfer(transfer, kStatusBodyTooLong, "BodyLength=long\r\n");
        if (verdict == BodyVerdict::Complete) return;
        while (client.net.dispatchWindowMessage(transfer.notifyWindow)) {
        }
        readSize = nextReadSize(readSize, got, elapsed);
    }
    if (!cancelRequested(transfer) && bodyCutShort(transfer.body))
        failTransfer(transfer, kStatusBodyCut, "BodyLength=short\r\n");
}

// The body of a 2xx answer, within the length it declares or the call allows.
void storeBody(DownloadClient& client, InternetHandle request) {
    TransferState& transfer = client.transfer;
    transfer.bodyStored = true;
    uint32_t declared = 0;
    if (client.net.httpQueryContentLength(request, &declared) && !declareBodyLength(transfer.body, declared))
        failTransfer(transfer, kStatusBodyTooLong, "BodyLength=long\r\n");
    else
        readBody(client, request);
}

void setDeadlines(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    client.net.internetSetOption(transfer.internetHandle, kOptionConnectTimeout, &transfer.connectDeadline, 4);
    client.net.internetSetOption(transfer.internetHandle, kOptionSendTimeout, &transfer.silenceDeadline, 4);
    client.net.internetSetOption(transfer.internetHandle, kOptionReceiveTimeout, &transfer.silenceDeadline, 4);
}

void reportLibraryFailure(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    if (!transfer.diagnosticMode) return;
    writeDiagnostic(transfer, "WinInetText=");
    size_t room = diagnosticRoom(transfer);
    if (room < 2) return;
    uint32_t error = 0;
    uint32_t length = uint32_t(room - 1 < kResponseTextLimit ? room - 1 : kResponseTextLimit);
    if (!client.net.internetLastResponseInfo(&error, transfer.textCursor, &length)) {
        transfer.textCursor[0] = '\0';
        return;
    }
    if (length >= room) length = uint32_t(room - 1);
    transfer.textCursor += length;
    transfer.textCursor[0] = '\0';
    char line[48];
    std::snprintf(line, sizeof line, "\r\nWinInetError=%lu\r\n", static_cast<unsigned long>(error));
    writeDiagnostic(transfer, line);
}

}  // namespace

void bindInternetLibrary(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    // The library stays loaded for the rest of the process.
    if (!client.net.internetAvailable()) return;
    transfer.internetHandle = client.net.internetOpen("Vexa");
    // The library's calls block the thread: its own time-outs are what bound
    // how long the window stops answering, and end a stalled server.
    if (transfer.internetHandle != nullptr) setDeadlines(client);
}

LibraryOutcome downloadThroughLibrary(DownloadClient& client, const DownloadRequest& request) {
    TransferState& transfer = client.transfer;
    LibraryUrl parts;
    if (!splitLibraryUrl(request.url, parts)) return LibraryOutcome::NotTried;
    char headers[1024] = "";
    if (!parts.user.empty() && !parts.password.empty()) {
        char credentials[512];
        if (!encodeCredentials(parts.user.c_str(), parts.password.c_str(), credentials, sizeof credentials))
            return LibraryOutcome::NotTried;
        std::snprintf(headers, sizeof headers, "Authorization: Basic %s\r\n", credentials);
    }
    appendText(headers, sizeof headers, "Accept: */*\r\n");
    passProxyCredentials(client);

    InternetHandle opened = client.net.internetOpenUrl(transfer.internetHandle, parts.url.c_str(),
                                                       headers, kOpenUrlFlags);
    StatusQuery status = queryStatus(client, opened);
    if (status.known && status.code == kProxyAuthenticationRequired) {
        client.net.internetErrorDialog(transfer.notifyWindow, opened, 0, kErrorDialogFlags);
        // The first request handle stays open until the internet handle is closed.
        opened = client.net.internetOpenUrl(transfer.internetHandle, parts.url.c_str(), headers,
                                            kOpenUrlFlags);
        StatusQuery retry = queryStatus(client, opened);
        if (retry.known) status.code = retry.code;
    }
    // A stalled server stalls the socket engine as well: the call ends here.
    if (opened == nullptr && client.net.lastInternetError() == kInternetTimeout) {
        failTransfer(transfer, kStatusTimedOut, "Timeout=open\r\n");
        closeOutputFile(client);
        return LibraryOutcome::Done;
    }
    // Redirects are followed by the library; any other final answer than a
    // 2xx one is not the file, as in the socket engine.
    if (status.known && status.code >= 200 && status.code < 300) {
        storeBody(client, opened);
        closeOutputFile(client);
        client.net.internetCloseHandle(opened);
        if (!cancelRequested(transfer) && transfer.status >= 0) addRemainingUnits(transfer);
        return LibraryOutcome::Done;
    }
    reportLibraryFailure(client);
    client.net.internetCloseHandle(transfer.internetHandle);
    transfer.internetHandle = nullptr;
    return LibraryOutcome::Failed;
}

}  // namespace vexa::net
