// A whole download over the scripted network, with the server's answer taken
// from the input: the status line and header scan, interim answers,
// redirects, transfer codings, the receive buffer rules, the diagnostic text
// and the file writes must hold for any bytes, over plain HTTP and inside the
// scripted TLS session (records of a size the input picks, with or without
// close_notify), directly, through an HTTP proxy, a CONNECT tunnel or SOCKS4,
// and with a provider that refuses the handshake, a record or the certificate.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fake_net_os/fake_net_os.h"
#include "net/download.h"

using namespace vexa;
using namespace vexa::net;

namespace {

enum class Route { Direct, HttpProxy, Tunnel, Socks };
enum class TlsFailure { None, Handshake, Record, Certificate };

bool expected(int32_t status, bool redirected) {
    switch (status) {
    case kStatusClosedOk:
    case kStatusServerError:
    case kStatusNone:
    case kStatusBodyCut:
    case kStatusBodyTooLong:
    case kStatusBadLength:
    case kStatusCodingRefused:
    case kStatusRedirectRefused:
    case kStatusSecureRefused:
    case kStatusSocksRefused:
        return true;
    default:
        // A redirect may lead to a host nobody serves, or to a URL refused.
        return redirected;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 200000) return 0;
    test::FakeOs os;
    test::FakeNetOs net;
    static DownloadClient* client;
    client = new DownloadClient(os, net);
    int32_t cancel = 0, counter = 0;
    net.windowProcedure = [](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(*client, m, w, l); };
    net.cancelOnStall = &cancel;
    net.hosts["server"] = test::FakeNetOs::address(127, 0, 0, 20);
    net.hosts["proxy"] = test::FakeNetOs::address(127, 0, 0, 21);
    net.hosts["socks"] = test::FakeNetOs::address(127, 0, 0, 22);
    const bool secure = (data[1] & 2) != 0;
    const Route route = Route((data[1] >> 3) & 3);
    const TlsFailure failure = TlsFailure((data[1] >> 5) & 3);
    test::FakePeer peer;
    peer.chunk = 1 + (size_t(data[0]) * 977) % 30720;
    peer.response.assign(reinterpret_cast<const char*>(data + 3), size - 3);
    if (route == Route::HttpProxy || route == Route::Tunnel) {
        os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
        os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", "proxy:8080");
    } else if (route == Route::Socks) {
        os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
        os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", "socks=socks:1080");
        // Granted, or refused with the code the input gives.
        peer.socksReply = std::string("\0", 1) + char(data[2] & 1 ? 90 : 91 + data[2] % 3) + std::string(6, '\0');
    }
    if (route == Route::Tunnel && secure)
        peer.connectReply = data[2] & 2 ? "HTTP/1.0 200 Connection established\r\n\r\n" : "HTTP/1.0 407 Auth\r\n\r\n";
    if (secure) {
        net.tls.available = true;
        peer.tlsFlights = {failure == TlsFailure::Handshake ? "[fail]" : "[done]"};
        if (failure == TlsFailure::Certificate) net.tls.certificateError = 0x800B0109;
        std::string plain = peer.response, wire;
        size_t piece = 1 + (size_t(data[0]) % 97) * 100;
        for (size_t at = 0; at < plain.size(); at += piece) wire += test::FakeNetOs::tlsRecord(plain.substr(at, piece));
        if (failure == TlsFailure::Record) wire.insert(wire.size() / 2, "{0003ab");   // a record cut by another
        if (data[1] & 4) wire += "!";
        peer.response = wire;
    }
    net.peers.push_back(peer);

    // The text buffer with a guard behind what the contract promises.
    static char text[kDiagnosticCapacity + 64];
    std::memset(text, 0x5A, sizeof text);
    DownloadRequest request;
    request.cancelFlag = &cancel;
    request.url = secure ? "https://server/f" : "http://server/f";
    request.target = (data[1] & 1) ? nullptr : "C:\\out.bin";
    request.notifyWindow = reinterpret_cast<WindowHandle>(1);
    request.progressCounter = &counter;
    request.expectedSize = int32_t(size);
    request.progressUnits = int32_t(size);
    request.diagnosticText = text;
    int32_t status = download(*client, request);

    // A Content-Length in the input may cut the body short or refuse it (too
    // large, not a number, two that disagree); the scripted peer always
    // answers and closes, so no wait reaches a deadline.
    bool redirected = client->transfer.redirects > 0;
    if (!expected(status, redirected)) __builtin_trap();
    for (size_t i = kDiagnosticCapacity; i < sizeof text; ++i)
        if (text[i] != 0x5A) __builtin_trap();
    if (!request.target && std::memchr(text, 0, kDiagnosticCapacity) == nullptr) __builtin_trap();
    std::string file = os.fileText(request.target ? "C:\\out.bin" : kDiagnosticFile);
    if (file.size() > peer.response.size()) __builtin_trap();
    if (status == kStatusClosedOk && counter != int32_t(size)) __builtin_trap();
    // A failed download leaves no file; every refusal names its cause.
    if (status < 0 && request.target && os.fileExists("C:\\out.bin")) __builtin_trap();
    if (status < 0 && request.target && text[0] == '\0') __builtin_trap();
    if (secure && failure != TlsFailure::None && status == kStatusClosedOk && failure != TlsFailure::Record)
        __builtin_trap();
    if (net.tls.credentialsHeld != 0 || net.tls.contextsHeld != 0 || net.tls.buffersHeld != 0) __builtin_trap();
    for (const test::FakePeer& done : net.finishedPeers)
        if (!done.closed) __builtin_trap();
    delete client;
    return 0;
}
