// The chunked coding against its oracle: chunks cut from the input, framed
// with sizes in either letter case, leading zeros, extensions, bare LF or CR
// LF and a trailer as the input picks, then served through the socket engine
// in pieces of any size: the file holds exactly the chunks' data. The
// decoder alone, fed the raw input in pieces, gives the same bytes and the
// same end as when fed it whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fake_net_os/fake_net_os.h"
#include "net/chunked_body.h"
#include "net/download.h"

using namespace vexa;
using namespace vexa::net;

namespace {

std::string frame(const uint8_t* data, size_t size, uint8_t style, std::string* decoded) {
    std::string wire;
    const char* lineEnd = style & 1 ? "\n" : "\r\n";
    size_t at = 0;
    while (at < size) {
        size_t length = 1 + data[at] % 64;
        ++at;
        if (length > size - at) length = size - at;
        if (length == 0) break;
        char line[32];
        std::snprintf(line, sizeof line, style & 2 ? "%0*zX" : "%0*zx", int(style >> 5), length);
        wire += line;
        if (style & 4) wire += ";name=\"va;lue\"";
        wire += lineEnd;
        wire.append(reinterpret_cast<const char*>(data + at), length);
        decoded->append(reinterpret_cast<const char*>(data + at), length);
        wire += lineEnd;
        at += length;
    }
    wire += "0";
    wire += lineEnd;
    if (style & 8) wire += std::string("X-Check: 1") + lineEnd;
    wire += lineEnd;
    return wire;
}

void decoderAgreesWithItself(const uint8_t* data, size_t size, size_t piece) {
    std::string whole(reinterpret_cast<const char*>(data), size), pieces = whole, one, many;
    ChunkedBody a, b;
    one.assign(whole.data(), decodeChunks(a, &whole[0], whole.size()));
    for (size_t at = 0; at < pieces.size(); at += piece) {
        size_t n = pieces.size() - at < piece ? pieces.size() - at : piece;
        many.append(&pieces[at], decodeChunks(b, &pieces[at], n));
    }
    if (one != many || a.step != b.step || a.fault != b.fault || a.total != one.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 100000) return 0;
    decoderAgreesWithItself(data + 2, size - 2, 1 + data[0] % 13);

    test::FakeOs os;
    test::FakeNetOs net;
    static DownloadClient* client;
    client = new DownloadClient(os, net);
    int32_t cancel = 0;
    net.windowProcedure = [](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(*client, m, w, l); };
    net.cancelOnStall = &cancel;
    net.hosts["server"] = test::FakeNetOs::address(127, 0, 0, 20);
    std::string decoded;
    test::FakePeer peer;
    peer.response = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                    frame(data + 2, size - 2, data[1], &decoded);
    peer.chunk = 1 + (size_t(data[0]) * 131) % 40000;
    peer.closeAfterResponse = (data[1] & 16) != 0;
    net.peers.push_back(peer);
    DownloadRequest request;
    request.cancelFlag = &cancel;
    request.url = "http://server/f";
    request.target = "C:\\out.bin";
    request.notifyWindow = reinterpret_cast<WindowHandle>(1);
    if (download(*client, request) != kStatusClosedOk) __builtin_trap();
    if (os.fileText("C:\\out.bin") != decoded) __builtin_trap();
    delete client;
    return 0;
}
