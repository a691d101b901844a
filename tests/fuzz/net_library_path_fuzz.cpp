// A whole download through the system internet library's path over the
// scripted library, with its status, declared length, body and block size
// taken from the input: no more is ever written than the server sent, a
// declared length that does not arrive (or is overrun) leaves no file, and
// the diagnostic text stays inside what the contract promises.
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

    const uint32_t status = 100u + (uint32_t(data[0]) | uint32_t(data[1]) << 8) % 500u;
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
    delete client;
    return 0;
}
