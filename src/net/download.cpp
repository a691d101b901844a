#include "net/download.h"

#include <cstdio>

#include "net/diagnostic_text.h"
#include "net/library_path.h"
#include "net/progress.h"
#include "net/proxy_discovery.h"
#include "net/request_composition.h"
#include "net/socket_engine.h"

namespace vexa::net {

namespace {

constexpr uint16_t kWinSockVersion = 0x0101;

int32_t cleanupCall(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    if (transfer.internetHandle != nullptr) {
        client.net.internetCloseHandle(transfer.internetHandle);
        transfer.internetHandle = nullptr;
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

void beginTransfer(TransferState& transfer, const DownloadRequest& request) {
    transfer.progressCounter = request.progressCounter;
    transfer.cancelFlag = request.cancelFlag;
    transfer.notifyWindow = request.notifyWindow;
    transfer.bytesLeft = request.expectedSize;
    transfer.unitsLeft = request.progressUnits;
    transfer.status = kStatusNone;
    transfer.pendingBytes = 0;
    transfer.headerSeen = false;
    transfer.socksPhase = false;
    transfer.requestBuffer[0] = '\0';
    transfer.requestSent = 0;
    transfer.body = bodyLimitFor(request.expectedSize);
    transfer.bodyStored = false;
    transfer.connecting = false;
}

// Returns true when the library fetched the file and the call is over.
bool tryLibraryPath(DownloadClient& client, const DownloadRequest& request) {
    TransferState& transfer = client.transfer;
    if (!transfer.libraryBound && transfer.outputFile) {
        bindInternetLibrary(client);
        transfer.libraryBound = true;
    }
    if (transfer.internetHandle == nullptr) {
        if (transfer.diagnosticMode) writeDiagnostic(transfer, "WinInet=Not Found\r\n");
        return false;
    }
    return downloadThroughLibrary(client, request) == LibraryOutcome::Done;
}

void runSocketPath(DownloadClient& client, const DownloadRequest& request, bool post) {
    TransferState& transfer = client.transfer;
    if (composeRequest(client, request.url, request.target, post)) {
        sendPendingRequest(client);
        waitForTransfer(client);
        // Stamped whatever the outcome, so that a failed file is dated too.
        if (request.dosDate != 0 && transfer.outputFile)
            client.net.stampLastWriteTime(transfer.outputFile.get(), request.dosDate, request.dosTime);
    } else if (transfer.status >= 0 && !cancelRequested(transfer)) {
        transfer.status = kStatusUrlRefused;
    }
}

int32_t finishSocketPath(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    closeOutputFile(client);
    if (transfer.socketHandle != kNoSocket) closeConnection(client, transfer.notifyWindow);
    bool cancelled = cancelRequested(transfer);
    // A cancel that came while a wait had just ended on the connection or the
    // SOCKS reply leaves that transient value, which is never a result.
    if (transfer.status == kStatusReady) transfer.status = kStatusNone;
    if (!transfer.headerSeen && transfer.status >= 0 && !cancelled) transfer.status = kStatusServerError;
    if (!cancelled && transfer.status >= 0) addRemainingUnits(transfer);
    if (transfer.diagnosticMode) {
        char line[32];
        std::snprintf(line, sizeof line, "WinSockError=%d\r\n", client.net.lastSocketError());
        writeDiagnostic(transfer, line);
    }
    endDiagnosticText(transfer);
    return transfer.status;
}

}  // namespace

void closeOutputFile(DownloadClient& client) {
    TransferState& transfer = client.transfer;
    transfer.outputFile.reset();
    if (transfer.bodyStored && transfer.status < 0 && transfer.outputPath != nullptr)
        client.files.deleteFile(transfer.outputPath);
}

void describeRoute(const DownloadClient& client, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    // The socket engine leaves its request (or the SOCKS request) behind; a
    // transfer that the library completed never composed one.
    const ProxySettings& proxy = client.proxy;
    const char* route = nullptr;
    if (client.transfer.internetHandle != nullptr && client.transfer.requestBuffer[0] == '\0')
        route = "system internet library";
    else if (proxy.proxyHost.empty())
        route = "sockets, direct";
    if (route) {
        std::snprintf(buffer, capacity, "%s", route);
        return;
    }
    std::snprintf(buffer, capacity, "sockets, %s %s:%u", proxy.socksProxy ? "SOCKS proxy" : "HTTP proxy",
                  proxy.proxyHost.c_str(), unsigned{proxy.proxyPort});
}

int32_t download(DownloadClient& client, const DownloadRequest& request) {
    TransferState& transfer = client.transfer;
    if (request.url == nullptr) return cleanupCall(client);
    if (!transfer.initialised) {
        discoverProxySettings(client.proxy, client.registry, client.net);
        if (client.net.startSockets(kWinSockVersion) != 0) return kStatusUnresolved;
        transfer.initialised = true;
        configureDeadlines(client);
    }
    beginDiagnosticText(transfer, request.diagnosticText, request.target == nullptr);
    if (transfer.diagnosticMode) writeProxyReport(transfer, client.proxy);
    beginTransfer(transfer, request);

    bool post = request.expectedSize < 0;
    if (post) {
        transfer.outputFile.reset();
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
