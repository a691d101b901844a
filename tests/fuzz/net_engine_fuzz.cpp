// A whole download over the scripted network, with the server's answer taken
// from the input: the status line and header scan, the receive buffer rules,
// the diagnostic text and the file writes must hold for any bytes, over
// plain HTTP and inside the scripted TLS session (records of a size the
// input picks, with or without close_notify).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fake_net_os/fake_net_os.h"
#include "net/download.h"

using namespace vexa;
using namespace vexa::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 200000) return 0;
    test::FakeOs os;
    test::FakeNetOs net;
    static DownloadClient* client;
    client = new DownloadClient(os, net);
    int32_t cancel = 0, counter = 0;
    net.windowProcedure = [](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(*client, m, w, l); };
    net.cancelOnStall = &cancel;
    net.hosts["server"] = test::FakeNetOs::address(127, 0, 0, 20);
    test::FakePeer peer;
    peer.chunk = 1 + (size_t(data[0]) * 977) % 30720;
    peer.response.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    bool secure = (data[1] & 2) != 0;
    if (secure) {
        net.tls.available = true;
        peer.tlsFlights = {"[done]"};
        std::string plain = peer.response, wire;
        size_t piece = 1 + (size_t(data[0]) % 97) * 100;
        for (size_t at = 0; at < plain.size(); at += piece) wire += test::FakeNetOs::tlsRecord(plain.substr(at, piece));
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
    bool bodyFailure = status == kStatusBodyCut || status == kStatusBodyTooLong || status == kStatusBadLength;
    if (status != kStatusClosedOk && status != kStatusServerError && status != kStatusNone && !bodyFailure)
        __builtin_trap();
    for (size_t i = kDiagnosticCapacity; i < sizeof text; ++i)
        if (text[i] != 0x5A) __builtin_trap();
    if (!request.target && std::memchr(text, 0, kDiagnosticCapacity) == nullptr) __builtin_trap();
    std::string file = os.fileText(request.target ? "C:\\out.bin" : kDiagnosticFile);
    if (file.size() > peer.response.size()) __builtin_trap();
    if (status == kStatusClosedOk && counter != int32_t(size)) __builtin_trap();
    if (bodyFailure && os.fileExists("C:\\out.bin")) __builtin_trap();
    if (net.tls.credentialsHeld != 0 || net.tls.contextsHeld != 0 || net.tls.buffersHeld != 0) __builtin_trap();
    delete client;
    return 0;
}
