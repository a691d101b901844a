#include "net/library_path.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "net/base64.h"
#include "net/diagnostic_text.h"
#include "net/progress.h"
#include "net/redirect.h"
#include "net/request_text.h"
#include "net/request_url.h"
#include "net/response_scan.h"
#include "net/worker_call.h"

namespace vexa::net {

namespace {

constexpr uint32_t kOpenUrlFlags = 0x04400000;     // no cache write, keep connection
constexpr uint32_t kFlagSecure = 0x00800000;       // TLS, with the certificate checked
constexpr uint32_t kFlagNoAutoRedirect = 0x00200000;
constexpr uint32_t kOptionProxyUser = 43;
constexpr uint32_t kOptionProxyPassword = 44;
constexpr uint32_t kProxyAuthenticationRequired = 407;
constexpr uint32_t kErrorDialogFlags = 7;          // filter for errors, change options, generate data
constexpr uint32_t kResponseTextLimit = 256;
constexpr uint32_t kOptionConnectTimeout = 2;
constexpr uint32_t kOptionSendTimeout = 5;
constexpr uint32_t kOptionReceiveTimeout = 6;

struct StatusQuery {
    bool known = false;
    bool givenUp = false;                    // openRequest: the open was given up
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
    client.net.internetSetOption(transfer.internetHandle.get(), kOptionProxyUser,
                                 proxy.proxyUser.c_str(), uint32_t(proxy.proxyUser.size() + 1));
    client.net.internetSetOption(transfer.internetHandle.get(), kOptionProxyPassword,
                                 proxy.proxyPassword.c_str(), uint32_t(proxy.proxyPassword.size() + 1));
}

// A library read returns only once its block is full. Blocks start at 30,720
// bytes and double while full ones come quickly, up to the library block,
// because under Wine every read costs server round trips and a thread start;
// a read that is slow halves the block again, so that a slow link still moves
// the progress bar.
constexpr uint32_t kQuickReadMilliseconds = 50;
constexpr uint32_t kSlowReadMilliseconds = 200;

uint32_t nextReadSize(uint32_t size, uint32_t got, uint32_t elapsed) {
    if (elapsed > kSlowReadMilliseconds) return size / 2 > kTransferBufferSize ? size / 2 : kTransferBufferSize;
    if (got == size && elapsed < kQuickReadMilliseconds)
        return size * 2 < kLibraryBlockSize ? size * 2 : kLibraryBlockSize;
    return size;
}

// Blocking library calls run on the worker thread (worker_call.h), so that
// the window keeps answering while the library looks up a name, connects or
// waits for data, and so that the silence deadline bounds each call.
void openOnWorker(void* context) {
    LibraryCall& call = *static_cast<LibraryCall*>(context);
    call.opened = call.net->internetOpenUrl(call.handle, call.url, call.headers, call.flags);
    // The error belongs to this thread.
    call.openError = call.opened ? 0 : call.net->internetLastError();
}

void readOnWorker(void* context) {
    LibraryCall& call = *static_cast<LibraryCall*>(context);
    call.got = 0;
    call.succeeded = call.net->internetReadFile(call.handle, call.buffer, call.size, &call.got);
}

// False when the call was given up; so is the library then, for the rest of
// the process: the call may still be running, writing into libraryCall and
// libraryBuffer.
bool runLibraryCall(DownloadClient& client, void (*work)(void*)) {
    TransferState& transfer = client.transfer;
    transfer.libraryCall.net = &client.net;
    transfer.libraryCall.buffer = transfer.libraryBuffer;
    return runOnWorker(client, work, &transfer.libraryCall, transfer.silenceDeadline);
}

// Opens the call's URL on the worker into opened and asks the answer's
// status; opened stays as it was when the open was given up. Out of line: the
// first request, the one after the password dialog and each secure redirect
// open this way.
__attribute__((noinline)) StatusQuery openRequest(DownloadClient& client, OwnedInternetHandle& opened) {
    StatusQuery status;
    if (!runLibraryCall(client, openOnWorker)) {
        status.givenUp = true;
        return status;
    }
    opened.reset(client.net, client.transfer.libraryCall.opened);
    return queryStatus(client, opened.get());
}

// A read that fails ends the body early: a connection that ended before the
// declared length, or another break of the connection.
void failRead(TransferState& transfer) {
    failTransfer(transfer, bodyCutShort(transfer.body) ? kStatusBodyCut : kStatusReceiveFailed);
}

// False when a read was given up.
bool readBody(DownloadClient& client, InternetHandle request) {
    TransferState& transfer = client.transfer;
    LibraryCall& call = transfer.libraryCall;
    call.handle = request;
    call.size = kTransferBufferSize;
    for (;;) {
        uint32_t started = client.net.tickCount();
        if (!runLibraryCall(client, readOnWorker)) return false;
        if (!call.succeeded) {
            failRead(transfer);
            return true;
        }
        uint32_t got = call.got < call.size ? call.got : call.size;
        if (cancelRequested(transfer)) return true;
        if (got == 0) break;
        uint32_t elapsed = client.net.tickCount() - started;
        int32_t take = 0;
        BodyVerdict verdict = takeBody(transfer.body, int32_t(got), &take);
        if (transfer.outputFile &&
            client.files.writeFile(transfer.outputFile.get(), transfer.libraryBuffer, take) != take) {
            failTransfer(transfer, kStatusWriteFailed);
            return true;
        }
        addProgress(transfer, take);
        if (verdict == BodyVerdict::TooLong) failTransfer(transfer, kStatusBodyTooLong);
        if (verdict != BodyVerdict::More) return true;
        call.size = nextReadSize(call.size, got, elapsed);
    }
    // The body has ended, and the cancel flag was unset just above: only a
    // handler run by a dispatched message sets it, and none has run since.
    if (bodyCutShort(transfer.body)) failTransfer(transfer, kStatusBodyCut);
    // Nothing at all where the call expects a file: an answer without a
    // status line (which the library takes as an HTTP/0.9 body), or one
    // whose body the library dropped, is no download.
    if (transfer.body.received == 0 && transfer.bytesLeft > 0)
        failTransferWith(transfer, kStatusBodyCut, "BodyLength=empty\r\n");
    return true;
}

// The Content-Length of the answer's header lines, read by the socket
// engine's rule (digits only, two that disagree refuse the answer) rather
// than the library's number; header lines beyond the buffer declare none.
uint32_t declaredLength(DownloadClient& client, InternetHandle request) {
    char* headers = client.transfer.receiveBuffer;
    uint32_t length = kTransferBufferSize;
    if (!client.net.httpQueryRawHeaders(request, headers, &length)) return kNoContentLength;
    size_t end = length < kTransferBufferSize ? length : 0;
    // The chunks frame a body whatever Content-Length says (Wine's library
    // would stop at that length, in the middle of the decoded data).
    if (findTransferCoding(headers, 0, end) != TransferCoding::None) return kNoContentLength;
    return findContentLength(headers, 0, end);
}

// The body of a 2xx answer, within the length it declares or the call
// allows; false when a read was given up.
bool storeBody(DownloadClient& client, InternetHandle request) {
    TransferState& transfer = client.transfer;
    transfer.bodyStored = true;
    uint32_t declared = declaredLength(client, request);
    if (declared == kBadContentLength) {
        failTransfer(transfer, kStatusBadLength);
        return true;
    }
    if (declared != kNoContentLength && !declareBodyLength(transfer.body, declared)) {
        failTransfer(transfer, kStatusBodyTooLong);
        return true;
    }
    return readBody(client, request);
}

// An https:// download follows its redirects here rather than in the
// library, which (Wine's at least) would follow one to http://: by the socket
// engine's rule (redirect.h). The URL's credentials go only to its own
// server. opened becomes the final answer's request, or none when a redirect
// was refused; false when a call was given up.
bool followSecureRedirects(DownloadClient& client, OwnedInternetHandle& opened, StatusQuery& status) {
    TransferState& transfer = client.transfer;
    LibraryCall& call = transfer.libraryCall;
    while (status.known && isRedirectStatus(status.code)) {
        char* headers = transfer.receiveBuffer;
        uint32_t length = kTransferBufferSize - 1;
        size_t at = 0;
        size_t size = 0;
        bool found = client.net.httpQueryRawHeaders(opened.get(), headers, &length) &&
                     findField(headers, 0, length, kLocationField, &at, &size) && size < kRedirectUrlSize;
        opened.reset();
        copyText(transfer.location, size + 1 < kRedirectUrlSize && found ? size + 1 : 1, headers + at);
        if (!takeRedirectHop(transfer, call.url)) return true;
        // The same "https://host:port" (both are https://), or the
        // Authorization header of the URL's credentials stays behind.
        size_t origin = std::strcspn(call.url + 8, "/?") + 8;
        const char* next = transfer.redirectUrl;
        if (strncasecmp(call.url, next, origin) != 0 || std::strchr("/?", next[origin]) == nullptr)
            copyText(call.headers, sizeof call.headers, kAcceptLine);
        copyText(call.url, sizeof call.url, transfer.redirectUrl);
        status = openRequest(client, opened);
        if (status.givenUp) return false;
    }
    return true;
}

// After a call was given up: closing the handle ends the call where the
// library allows it; either way the library is not used again.
LibraryOutcome giveUpLibrary(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    closeOutputFile(client);
    transfer.internetHandle.reset();
    return LibraryOutcome::Done;
}

// The connect deadline is the library's connect time-out. Its send and
// receive time-outs are twice the silence deadline, so that a stalled call is
// always given up by runLibraryCall first, the same way on every system
// (Wine ignores them for a session): a time-out of the library's own would
// pass for a failure of the library, and the socket engine would wait again.
void setDeadlines(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    uint32_t stalled = transfer.silenceDeadline * 2;
    struct Deadline {
        uint32_t option;
        const uint32_t* milliseconds;
    };
    const Deadline deadlines[] = {
        {kOptionConnectTimeout, &transfer.connectDeadline},
        {kOptionSendTimeout, &stalled},
        {kOptionReceiveTimeout, &stalled},
    };
    for (const Deadline& deadline : deadlines)
        client.net.internetSetOption(transfer.internetHandle.get(), deadline.option, deadline.milliseconds, 4);
}

void writeLibraryError(TransferState& transfer, uint32_t error) {
    writeDiagnosticLine(transfer, "WinInetError=%lu\r\n", static_cast<unsigned long>(error));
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
    writeDiagnosticLine(transfer, "\r\nWinInetError=%lu\r\n", static_cast<unsigned long>(error));
}

}  // namespace

void bindInternetLibrary(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    // The library stays loaded for the rest of the process.
    if (!client.net.internetAvailable()) return;
    transfer.internetHandle.reset(client.net, client.net.internetOpen("Vexa"));
    if (transfer.internetHandle) setDeadlines(client);
}

LibraryOutcome downloadThroughLibrary(DownloadClient& client, const DownloadRequest& request) {
    TransferState& transfer = client.transfer;
    // Static, not on the stack: a local record of default-initialised texts
    // is copied from a zero image that the compiler keeps in the file.
    // splitLibraryUrl clears it first; one call runs at a time.
    static LibraryUrl parts;
    if (!splitLibraryUrl(request.url, parts)) return LibraryOutcome::NotTried;
    LibraryCall& call = transfer.libraryCall;
    char* headers = call.headers;
    headers[0] = '\0';
    if (!parts.user.empty() && !parts.password.empty()) {
        char credentials[512];
        if (!encodeCredentials(parts.user.c_str(), parts.password.c_str(), credentials, sizeof credentials))
            return LibraryOutcome::NotTried;
        std::snprintf(headers, sizeof call.headers, "Authorization: Basic %s\r\n", credentials);
    }
    appendText(headers, sizeof call.headers, kAcceptLine);
    copyText(call.url, sizeof call.url, parts.url.c_str());
    bool secure = isSecureUrl(request.url);
    call.flags = kOpenUrlFlags | (secure ? kFlagSecure | kFlagNoAutoRedirect : 0);
    passProxyCredentials(client);

    call.handle = transfer.internetHandle.get();
    OwnedInternetHandle opened;
    StatusQuery status = openRequest(client, opened);
    if (status.givenUp) return giveUpLibrary(client);
    // The library's password dialog waits for a user, outside every deadline:
    // a quiet run has none, and the socket engine tries the configured
    // proxy credentials instead.
    bool askProxyPassword = status.known && status.code == kProxyAuthenticationRequired;
    if (askProxyPassword && request.quiet) {
        writeDiagnostic(transfer, "ProxyAuth=407\r\n");
    } else if (askProxyPassword) {
        client.net.internetErrorDialog(transfer.notifyWindow, opened.get(), 0, kErrorDialogFlags);
        // The first request handle stays open until the internet handle is closed.
        opened.release();
        StatusQuery retry = openRequest(client, opened);
        if (retry.givenUp) return giveUpLibrary(client);
        if (retry.known) status.code = retry.code;
    }
    if (secure && !followSecureRedirects(client, opened, status)) return giveUpLibrary(client);
    if (!opened && transfer.status < 0) {
        closeOutputFile(client);
        return LibraryOutcome::Done;
    }
    // Redirects of http:// are followed by the library; any other final
    // answer than a 2xx one is not the file, as in the socket engine.
    if (status.known && status.code >= 200 && status.code < 300) {
        bool finished = storeBody(client, opened.get());
        closeOutputFile(client);
        opened.reset();
        if (!finished) return giveUpLibrary(client);
        if (!cancelRequested(transfer) && transfer.status >= 0) addRemainingUnits(transfer);
        return LibraryOutcome::Done;
    }
    reportLibraryFailure(client);
    // What the library refused over TLS (an untrusted or misnamed
    // certificate among it) is not asked of the sockets again: the call ends
    // here, and the library stays for the next download.
    if (secure) {
        writeLibraryError(transfer, call.openError);
        transfer.status = kStatusSecureRefused;
        opened.reset();
        closeOutputFile(client);
        return LibraryOutcome::Done;
    }
    // The request goes with the internet handle, which closes its requests.
    opened.release();
    transfer.internetHandle.reset();
    return LibraryOutcome::Failed;
}

}  // namespace vexa::net
