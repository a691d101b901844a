#include "net/download.h"

#include <cstdio>

#include "net/diagnostic_text.h"
#include "net/library_path.h"
#include "net/progress.h"
#include "net/proxy_discovery.h"
#include "net/request_composition.h"
#include "net/redirect.h"
#include "net/socket_engine.h"

namespace vexa::net {

namespace {

constexpr uint16_t kWinSockVersion = 0x0101;

int32_t cleanupCall(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    if (transfer.internetHandle) {
        transfer.internetHandle.reset();
        transfer.libraryBound = false;
    }
    return client.net.cleanupSockets();
}

// Test runs shorten the deadlines so that a stalled server ends a test in
// seconds; the variable can never make a wait longer than in a real run.
void configureDeadlines(DownloadClient& client) {
    char text[16];
    // An unset variable expands to itself, which holds no digits.
    if (!client.processes.expandEnvironment(kTestDeadlineExpansion, text, sizeof text)) return;
    uint32_t milliseconds = 0;
    for (const char* digit = text; *digit >= '0' && *digit <= '9'; ++digit)
        milliseconds = milliseconds * 10 + uint32_t(*digit - '0');
    TransferState& transfer = client.transfer;
    if (milliseconds == 0 || milliseconds >= transfer.connectDeadline) return;
    transfer.connectDeadline = milliseconds;
    transfer.silenceDeadline = milliseconds;
}

// What one request and its answer use: set at the start of the call and
// again for each redirect followed. Out of line: one copy for both callers,
// not a hundred bytes of stores in each.
__attribute__((noinline)) void beginRequest(TransferState& transfer, const DownloadRequest& request) {
    transfer.status = kStatusNone;
    transfer.pendingBytes = 0;
    transfer.headerSeen = false;
    transfer.handshake = ProxyHandshake::None;
    transfer.requestLength = 0;
    transfer.requestSent = 0;
    transfer.body = bodyLimitFor(request.expectedSize);
    transfer.bodyStored = false;
    transfer.chunked = false;
    transfer.connecting = false;
}

void beginTransfer(TransferState& transfer, const DownloadRequest& request) {
    transfer.progressCounter = request.progressCounter;
    transfer.cancelFlag = request.cancelFlag;
    transfer.notifyWindow = request.notifyWindow;
    transfer.bytesLeft = request.expectedSize;
    transfer.unitsLeft = request.progressUnits;
    transfer.viaSockets = false;
    transfer.redirects = 0;
    beginRequest(transfer, request);
}

// A redirect's answer has arrived: its Location becomes the URL of the next
// request (redirect.h), on a new connection through the route for its host.
// False when the call ends here.
bool followRedirect(DownloadClient& client, const DownloadRequest& request, const char*& url, bool& post) {
    TransferState& transfer = client.transfer;
    if (!takeRedirectHop(transfer, url)) return false;
    closeConnection(client, transfer.notifyWindow);
    url = transfer.redirectUrl;
    // A post is posted again only where the answer says so (307, 308); after
    // the others the next request is a GET, as browsers make it.
    post = post && transfer.redirectCode >= 307;
    beginRequest(transfer, request);
    return true;
}

// Returns true when the library fetched the file and the call is over.
bool tryLibraryPath(DownloadClient& client, const DownloadRequest& request) {
    TransferState& transfer = client.transfer;
    if (!transfer.libraryBound && transfer.outputFile) {
        bindInternetLibrary(client);
        transfer.libraryBound = true;
    }
    if (!transfer.internetHandle) {
        if (transfer.diagnosticMode) writeDiagnostic(transfer, "WinInet=Not Found\r\n");
        return false;
    }
    return downloadThroughLibrary(client, request) == LibraryOutcome::Done;
}

void runSocketPath(DownloadClient& client, const DownloadRequest& request, bool post) {
    TransferState& transfer = client.transfer;
    const char* url = request.url;
    for (;;) {
        if (!composeRequest(client, url, request.target, post)) {
            if (transfer.status >= 0 && !cancelRequested(transfer)) transfer.status = kStatusUrlRefused;
            return;
        }
        sendPendingRequest(client);
        waitForTransfer(client);
        if (transfer.status != kStatusRedirected || cancelRequested(transfer) ||
            !followRedirect(client, request, url, post))
            break;
    }
    // Stamped whatever the outcome, so that a failed file is dated too.
    if (request.dosDate != 0 && transfer.outputFile)
        client.net.stampLastWriteTime(transfer.outputFile.get(), request.dosDate, request.dosTime);
}

int32_t finishSocketPath(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    closeConnection(client, transfer.notifyWindow);   // none without a socket
    bool cancelled = cancelRequested(transfer);
    // A cancel that came while a wait had just ended on the connection, the
    // SOCKS reply or a redirect leaves that transient value, which is never a result.
    if (transfer.status == kStatusReady || transfer.status == kStatusRedirected) transfer.status = kStatusNone;
    if (!transfer.headerSeen && !cancelled) failTransferWith(transfer, kStatusServerError, kNoAnswerLine);
    closeOutputFile(client);
    if (!cancelled && transfer.status >= 0) addRemainingUnits(transfer);
    if (transfer.diagnosticMode) writeDiagnosticLine(transfer, "WinSockError=%d\r\n", client.net.lastSocketError());
    endDiagnosticText(transfer);
    return transfer.status;
}

}  // namespace

void closeOutputFile(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    transfer.outputFile.reset();
    // Diagnostic mode keeps its file when the answer was a refusal: it is
    // where that mode has always left what a server said.
    bool keep = transfer.diagnosticMode && !transfer.bodyStored;
    if (transfer.status < 0 && transfer.outputPath != nullptr && !keep) client.files.deleteFile(transfer.outputPath);
}

void describeRoute(const DownloadClient& client, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    const ProxySettings& proxy = client.proxy;
    const TransferState& transfer = client.transfer;
    int length = 0;
    if (transfer.internetHandle && !transfer.viaSockets)
        length = std::snprintf(buffer, capacity, "system internet library");
    else if (proxy.proxyHost.empty())
        length = std::snprintf(buffer, capacity, "sockets, direct");
    else
        length = std::snprintf(buffer, capacity, "sockets, %s %s:%u", proxy.socksProxy ? "SOCKS proxy" : "HTTP proxy",
                               proxy.proxyHost.c_str(), unsigned{proxy.proxyPort});
    if (transfer.redirects > 0 && length > 0 && size_t(length) < capacity)
        std::snprintf(buffer + length, capacity - size_t(length), ", redirected %u times to %s",
                      unsigned{transfer.redirects}, transfer.redirectUrl);
}

DownloadClient::DownloadClient(Files& files, Processes& processes, Registry& registry, NetOs& netOs)
    : files(files), processes(processes), registry(registry), net(netOs) {}

int32_t download(DownloadClient& client, const DownloadRequest& request) {
    TransferState& transfer = client.transfer;
    if (request.url == nullptr) return cleanupCall(client);
    if (!transfer.initialised) {
        discoverProxySettings(client.proxy, client.registry);
        if (client.net.startSockets(kWinSockVersion) != 0) return kStatusUnresolved;
        transfer.initialised = true;
        configureDeadlines(client);
    }
    beginDiagnosticText(transfer, request.diagnosticText, request.target == nullptr);
    if (transfer.diagnosticMode) writeProxyReport(transfer, client.proxy);
    beginTransfer(transfer, request);

    bool post = request.expectedSize < 0;
    if (post) {
        // No file to close: every call closes its own before it returns.
        transfer.outputPath = nullptr;
    } else {
        // A file that cannot be created leaves the call going without one.
        transfer.outputPath = request.target ? request.target : kDiagnosticFile;
        transfer.outputFile.reset(client.files, client.files.createOrTruncate(transfer.outputPath));
        if (tryLibraryPath(client, request)) {
            endDiagnosticText(transfer);
            return transfer.status;
        }
    }
    runSocketPath(client, request, post);
    return finishSocketPath(client);
}

}  // namespace vexa::net
