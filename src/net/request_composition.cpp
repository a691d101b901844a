#include "net/request_composition.h"

#include "net/request_text.h"
#include "net/request_url.h"
#include "net/socket_engine.h"

namespace vexa::net {

namespace {

struct Route {
    bool bypassed = false;
    bool viaHttpProxy = false;
    bool viaSocks = false;
    const char* connectName = "";
    uint16_t port = 80;
};

Route chooseRoute(const ProxySettings& proxy, const char* host) {
    Route route;
    route.bypassed = matchesBypassList(proxy.bypassList.c_str(), host);
    bool proxied = !proxy.proxyHost.empty() && !route.bypassed;
    route.viaSocks = proxy.socksProxy && !route.bypassed;
    route.viaHttpProxy = proxied && !proxy.socksProxy;
    // Without a proxy host the connection still uses proxyPort (80 unless
    // discovery found another); a bypassed host always port 80.
    route.port = route.bypassed ? 80 : proxy.proxyPort;
    route.connectName = proxied ? proxy.proxyHost.c_str() : host;
    return route;
}

RequestLine describeRequest(const DownloadClient& client, const RequestUrl& parts, const Route& route,
                            const char* postText, bool post) {
    RequestLine request;
    request.post = post;
    request.viaHttpProxy = route.viaHttpProxy;
    request.host = parts.host.c_str();
    request.path = parts.path.c_str();
    request.user = parts.user.c_str();
    request.password = parts.password.c_str();
    request.proxyUser = client.proxy.proxyUser.c_str();
    request.proxyPassword = client.proxy.proxyPassword.c_str();
    request.postText = postText ? postText : "";
    return request;
}

bool socksHandshake(DownloadClient& client, const char* host) {
    TransferState& transfer = client.transfer;
    uint32_t address = resolveHost(client, host);
    if (address == 0) {
        if (transfer.status >= 0) transfer.status = kStatusUnresolved;   // a lookup's time-out stays
        return false;
    }
    writeSocks4Request(address, transfer.requestBuffer);
    transfer.requestSent = 0;
    transfer.status = kStatusNone;
    sendPendingRequest(client);
    waitForTransfer(client);
    if (transfer.status == kStatusClosedOk) transfer.status = kStatusUnresolved;
    if (transfer.status < 0 || cancelRequested(transfer)) return false;
    transfer.socksPhase = false;
    return true;
}

}  // namespace

bool composeRequest(DownloadClient& client, const char* url, const char* postText, bool post) {
    TransferState& transfer = client.transfer;
    RequestUrl parts;
    if (parseRequestUrl(url, parts) != UrlVerdict::Accepted) return false;
    Route route = chooseRoute(client.proxy, parts.host.c_str());
    RequestLine request = describeRequest(client, parts, route, postText, post);
    // A request that cannot be written is refused before any connection; the
    // trial text must not wait in the buffer, or FD_WRITE would send it early.
    bool fits = writeRequestText(request, transfer.requestBuffer, kTransferBufferSize) >= 0;
    transfer.requestBuffer[0] = '\0';
    if (!fits) return false;

    transfer.socksPhase = route.viaSocks;
    connectToHost(client, route.connectName, route.port);
    waitForTransfer(client);
    if (transfer.status < 0 || cancelRequested(transfer)) return false;
    if (route.viaSocks && !socksHandshake(client, parts.host.c_str())) return false;

    transfer.status = kStatusNone;
    writeRequestText(request, transfer.requestBuffer, kTransferBufferSize);
    transfer.requestSent = 0;
    return true;
}

}  // namespace vexa::net
