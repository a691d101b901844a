// A whole download through the system internet library's path over the
// scripted library, with its status, declared length, body and block size
// taken from the input, and from its flags: library calls that stall or are
// cancelled while they run, a proxy that asks for its password first, proxy
// credentials, a quiet run. No more is ever written than the server sent, a
// declared length that does not arrive (or is overrun) leaves no file, a call
// left running is never followed by another library call, a quiet run shows
// no dialog, and the diagnostic text stays inside what the contract promises.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fake_net_os/fake_net_os.h"
#include "net/download.h"

using namespace vexa;
using namespace vexa::net;

namespace {

constexpr char kOutput[] = "C:\\out.bin";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > 300000) return 0;
    test::FakeOs os;
    test::FakeNetOs net;
    static DownloadClient* client;
    client = new DownloadClient(os, net);
    net.system = &os;
    net.installLibrary(os);
    net.windowProcedure = [](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(*client, m, w, l); };
    // A refused library answer falls back to the socket engine: give it a
    // peer that answers the same way, so every path ends by itself.
    net.hosts["server"] = test::FakeNetOs::address(127, 0, 0, 20);
    int32_t cancel = 0, counter = 0;
    net.cancelOnStall = &cancel;

    // Two bits each for the first three worker calls: run, stall, cancelled.
    net.cancelButton = &cancel;
    for (int call = 0; call < 3; ++call) {
        int fate = (data[3] >> (1 + 2 * call)) & 3;
        net.workerFates.push_back(fate == 1   ? test::FakeNetOs::WorkerFate::Stalls
                                  : fate == 2 ? test::FakeNetOs::WorkerFate::Cancelled
                                              : test::FakeNetOs::WorkerFate::Runs);
    }
    const bool quiet = (data[5] & 2) != 0;
    if (data[5] & 4) {
        os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyUsername", "", "proxy-user");
        os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyPassword", "", "proxy-secret");
    }
    const uint32_t status = 100u + (uint32_t(data[0]) | uint32_t(data[1]) << 8) % 500u;
    if (data[5] & 8) net.internet.statusCodes.push_back(407);
    net.internet.statusCodes.push_back(status);
    const std::string body(reinterpret_cast<const char*>(data + 6), size - 6);
    // Declared: none, the body's own length, or one byte off either way.
    static constexpr long long kOffsets[] = {0, -1, 1};
    net.internet.contentLength =
        data[2] % 4 == 0 ? -1 : static_cast<long long>(body.size()) + kOffsets[data[2] % 3];
    net.internet.body = body;
    net.internet.readFailsAtEnd = (data[3] & 1) != 0;
    net.internet.chunk = 1 + (size_t(data[4]) * 613) % 65536;
    test::FakePeer peer;
    peer.response = "HTTP/1.0 " + std::to_string(status) + " X\r\n\r\n" + body;
    net.peers.push_back(peer);

    static char text[kDiagnosticCapacity + 64];
    std::memset(text, 0x5A, sizeof text);
    DownloadRequest request;
    request.cancelFlag = &cancel;
    request.url = "http://server/f";
    request.target = kOutput;
    request.notifyWindow = reinterpret_cast<WindowHandle>(1);
    request.progressCounter = &counter;
    request.expectedSize = (data[5] & 1) ? int32_t(body.size()) : 0;
    request.progressUnits = int32_t(body.size());
    request.diagnosticText = text;
    request.quiet = quiet;
    const int32_t result = download(*client, request);

    for (size_t i = kDiagnosticCapacity; i < sizeof text; ++i)
        if (text[i] != 0x5A) __builtin_trap();
    // What a refused answer leaves behind comes from the socket engine's
    // fallback, which may keep the server's own text.
    const std::string file = os.fileText(kOutput);
    if (file.size() > peer.response.size()) __builtin_trap();
    if (result == kStatusClosedOk && net.internet.statusCodes.empty() && file.size() > body.size()) __builtin_trap();
    if ((result == kStatusBodyCut || result == kStatusBodyTooLong) && os.fileExists(kOutput)) __builtin_trap();
    if (result == kStatusClosedOk && (status < 200 || status > 299)) __builtin_trap();
    if (net.libraryCallsAfterGiveUp != 0) __builtin_trap();
    if (quiet && net.internet.errorDialogs != 0) __builtin_trap();
    if (net.workersGivenUp != 0 && (result == kStatusClosedOk || result == kStatusReady)) __builtin_trap();
    if (net.workersGivenUp != 0 && cancel == 0 && result != kStatusTimedOut) __builtin_trap();
    delete client;
    return 0;
}
