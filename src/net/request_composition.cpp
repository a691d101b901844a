#include "net/request_composition.h"


#include "net/diagnostic_text.h"
#include "net/request_text.h"
#include "net/request_url.h"
#include "net/response_scan.h"
#include "net/socket_engine.h"
#include "net/tls_channel.h"

namespace vexa::net {

namespace {

struct Route {
    bool viaHttpProxy = false;
    bool viaSocks = false;
    const char* connectName = "";
    uint16_t port = 80;
};

// The server's port: the URL's, else the scheme's. Out of line: one copy for
// the route and the handshakes' target.
__attribute__((noinline)) uint16_t serverPort(const RequestUrl& parts) { return parts.port ? parts.port : parts.secure ? 443 : 80; }

Route chooseRoute(const ProxySettings& proxy, const RequestUrl& parts) {
    const char* host = parts.host.c_str();
    Route route;
    bool bypassed = matchesBypassList(proxy.bypassList.c_str(), host);
    bool proxied = !proxy.proxyHost.empty() && !bypassed;
    route.viaSocks = proxy.socksProxy && !bypassed;
    route.viaHttpProxy = proxied && !proxy.socksProxy;
    // A port in the URL (or https://'s) is the server's; without one, a plain
    // connection without a proxy host still uses proxyPort (80 unless
    // discovery found another), and a bypassed host port 80 (the server's
    // port of a URL that names none).
    bool direct = !proxied && !route.viaSocks;
    route.port = proxy.proxyPort;
    if (bypassed || (direct && (parts.port != 0 || parts.secure))) route.port = serverPort(parts);
    route.connectName = proxied ? proxy.proxyHost.c_str() : host;
    return route;
}

RequestLine describeRequest(const DownloadClient& client, const RequestUrl& parts, const Route& route,
                            const char* postText, bool post) {
    RequestLine request;
    request.post = post;
    // Inside a CONNECT tunnel the request is the one sent to the server
    // itself: origin form, and never the proxy's credentials.
    request.viaHttpProxy = route.viaHttpProxy && !parts.secure;
    request.host = parts.host.c_str();
    request.port = parts.port;
    request.path = parts.path.c_str();
    request.user = parts.user.c_str();
    request.password = parts.password.c_str();
    request.proxyUser = client.proxy.proxyUser.c_str();
    request.proxyPassword = client.proxy.proxyPassword.c_str();
    request.postText = postText ? postText : "";
    return request;
}

constexpr unsigned char kSocksGranted = 90;

// The server answered the CONNECT with a refusal (91: rejected or failed, 92
// and 93: its identd check failed): nothing more will come over this connection.
void refuseSocks(TransferState& transfer, unsigned code) {
    transfer.status = kStatusSocksRefused;
    writeDiagnosticLine(transfer, "SocksRefused=%u\r\n", code);
}

bool socksHandshake(DownloadClient& client, const char* host, uint16_t port) {
    TransferState& transfer = client.transfer;
    uint32_t address = resolveHost(client, host);
    if (address == 0) {
        if (transfer.status >= 0) transfer.status = kStatusUnresolved;   // a lookup's time-out stays
        return false;
    }
    writeSocks4Request(address, port, transfer.requestBuffer);
    transfer.requestLength = int32_t(kSocks4RequestSize);
    transfer.requestSent = 0;
    transfer.status = kStatusNone;
    sendPendingRequest(client);
    waitForTransfer(client);
    // The reply waits at the start of the receive buffer (a wait that ended
    // on it holds at least two bytes); its code is its second byte.
    transfer.pendingBytes = 0;
    if (transfer.status == kStatusClosedOk) transfer.status = kStatusUnresolved;
    if (transfer.status < 0 || cancelRequested(transfer)) return false;
    unsigned char code = static_cast<unsigned char>(transfer.receiveBuffer[1]);
    if (code != kSocksGranted) {
        refuseSocks(transfer, code);
        return false;
    }
    transfer.handshake = ProxyHandshake::None;
    return true;
}

// CONNECT through the HTTP proxy; its answer collects in the receive buffer
// up to its empty line, and only a 2xx answer opens the tunnel. Any other
// (407 included) ends the call as a server's refusal would, with the proxy's
// status line as the text.
bool openTunnel(DownloadClient& client, RequestLine line, uint16_t port) {
    TransferState& transfer = client.transfer;
    line.tunnel = line.viaHttpProxy = true;
    line.port = port;
    line.post = false;
    int32_t textLength = writeRequestText(line, transfer.requestBuffer, kTransferBufferSize);
    if (textLength < 0) return false;
    transfer.requestLength = textLength;
    transfer.handshake = ProxyHandshake::Tunnel;
    transfer.pendingBytes = 0;
    transfer.requestSent = 0;
    transfer.status = kStatusNone;
    sendPendingRequest(client);
    ConnectReply reply;
    for (;;) {
        waitForTransfer(client);
        if (transfer.status < 0 || cancelRequested(transfer)) return false;
        size_t length = size_t(transfer.pendingBytes);
        reply = parseConnectReply(transfer.receiveBuffer, length);
        bool room = length < kTransferBufferSize;
        if (reply.verdict != TunnelReply::Incomplete || !room || transfer.status == kStatusClosedOk) break;
        transfer.status = kStatusNone;
    }
    size_t length = size_t(transfer.pendingBytes);
    transfer.handshake = ProxyHandshake::None;
    transfer.pendingBytes = 0;
    if (reply.verdict == TunnelReply::Open && transfer.status != kStatusClosedOk) return true;
    recordServerError(transfer, length, reply.codeStart);
    return false;
}

}  // namespace

bool composeRequest(DownloadClient& client, const char* url, const char* postText, bool post) {
    TransferState& transfer = client.transfer;
    // Static, not on the stack: a local record of default-initialised texts
    // is copied from a zero image that the compiler keeps in the file (and
    // reached through the transfer record, it takes longer instructions).
    // parseRequestUrl clears it first; one call runs at a time, and the TLS
    // session keeps pointing at its host until the connection closes.
    static RequestUrl parts;
    if (parseRequestUrl(url, parts) != UrlVerdict::Accepted) return false;
    // Never a plain request where the URL asks for TLS: without a provider
    // the call ends before any connection.
    if (parts.secure && !client.net.tlsAvailable()) return refuseTls(transfer, "unavailable", 0);
    Route route = chooseRoute(client.proxy, parts);
    RequestLine request = describeRequest(client, parts, route, postText, post);
    // A request that cannot be written is refused before any connection; the
    // trial text must not wait in the buffer, or FD_WRITE would send it early.
    if (writeRequestText(request, transfer.requestBuffer, kTransferBufferSize) < 0) return false;

    transfer.viaSockets = true;
    transfer.handshake = route.viaSocks ? ProxyHandshake::Socks4 : ProxyHandshake::None;
    connectToHost(client, route.connectName, route.port);
    waitForTransfer(client);
    if (transfer.status < 0 || cancelRequested(transfer)) return false;
    uint16_t port = serverPort(parts);
    if (route.viaSocks && !socksHandshake(client, parts.host.c_str(), port)) return false;
    if (parts.secure && route.viaHttpProxy && !openTunnel(client, request, port)) return false;
    if (parts.secure && !openTls(client, parts.host.c_str())) return false;

    transfer.status = kStatusNone;
    transfer.requestLength = writeRequestText(request, transfer.requestBuffer, kTransferBufferSize);
    transfer.requestSent = 0;
    return !parts.secure || sealRequest(client);
}

}  // namespace vexa::net
