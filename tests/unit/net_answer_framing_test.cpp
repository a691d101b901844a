// How the socket engine reads an answer's framing: chunked bodies, interim
// answers, redirects, and the named refusals of each.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_net_os/download_fixture.h"
#include "net/chunked_body.h"
#include "net/request_url.h"
#include "net/response_scan.h"

using namespace vexa;
using namespace vexa::net;
using vexa::test::Download;
using vexa::test::FakePeer;
using vexa::test::kOutput;

namespace {

struct ChunkCase {
    std::string wire;
    std::string data;        // what is decoded
    ChunkStep step;          // where the decoder stands after all of wire
    ChunkFault fault;
};

// Fed whole and one byte at a time: a boundary anywhere gives the same result.
TEST(ChunkedBody, DecodesSizesExtensionsAndTrailers) {
    const ChunkCase cases[] = {
        {"4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n", "Wikipedia", ChunkStep::Done, ChunkFault::None},
        {"A;name=value\r\n0123456789\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", "0123456789", ChunkStep::Done, ChunkFault::None},
        {"1\n\x01\n0\n\n", "\x01", ChunkStep::Done, ChunkFault::None},   // bare LF lines
        {"00003 \r\nabc\r\n0\r\n\r\nafter", "abc", ChunkStep::Done, ChunkFault::None},   // zeros, blank, bytes after the end
        {"4\r\nWi", "Wi", ChunkStep::Data, ChunkFault::None},                               // cut in a chunk
        {"4\r\nWiki\r\n0\r\n", "Wiki", ChunkStep::Trailer, ChunkFault::None},               // cut before the empty line
        {"\r\n", "", ChunkStep::Failed, ChunkFault::BadSize},
        {"g\r\n", "", ChunkStep::Failed, ChunkFault::BadSize},
        {"-1\r\n", "", ChunkStep::Failed, ChunkFault::BadSize},
        {"1 2\r\nab\r\n", "", ChunkStep::Failed, ChunkFault::BadSize},
        {"80000000\r\n", "", ChunkStep::Failed, ChunkFault::Overflow},
        {"7fffffff\r\n", "", ChunkStep::Data, ChunkFault::None},
        {"100000000\r\n", "", ChunkStep::Failed, ChunkFault::Overflow},
        {"2\r\nab\r\n7ffffffe\r\n", "ab", ChunkStep::Failed, ChunkFault::Overflow},          // the sum overflows
        {"2\r\nabc\r\n", "ab", ChunkStep::Failed, ChunkFault::Framing},                      // data longer than its size
        {"1;" + std::string(9000, 'e') + "\r\n", "", ChunkStep::Failed, ChunkFault::Framing},
        {"0\r\n" + std::string(9000, 't'), "", ChunkStep::Failed, ChunkFault::Framing},
        {"0\r\n\rx", "", ChunkStep::Failed, ChunkFault::Framing},
    };
    for (const ChunkCase& c : cases) {
        for (size_t piece : {c.wire.size(), size_t(1)}) {
            ChunkedBody body;
            std::string wire = c.wire, out;
            for (size_t at = 0; at < wire.size(); at += piece) {
                size_t n = std::min(piece, wire.size() - at);
                size_t kept = decodeChunks(body, &wire[at], n);
                out.append(&wire[at], kept);
            }
            EXPECT_EQ(out, c.data) << c.wire.substr(0, 40) << " in pieces of " << piece;
            EXPECT_EQ(body.step, c.step) << c.wire.substr(0, 40);
            EXPECT_EQ(body.fault, c.fault) << c.wire.substr(0, 40);
        }
    }
}

TEST(AnswerHead, TransferCodingAndInterimAnswers) {
    struct CodingCase {
        const char* head;
        TransferCoding coding;
    } codings[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", TransferCoding::Chunked},
        {"HTTP/1.1 200 OK\r\ntransfer-encoding :\tCHUNKED \r\nContent-Length: 5\r\n\r\n", TransferCoding::Chunked},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", TransferCoding::Refused},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", TransferCoding::Refused},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n", TransferCoding::Refused},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\n\r\n", TransferCoding::Refused},
        {"HTTP/1.1 200 OK\r\nX-Transfer-Encoding: chunked\r\n\r\n", TransferCoding::None},
    };
    for (const auto& c : codings)
        EXPECT_EQ(findTransferCoding(c.head, 0, std::strlen(c.head)), c.coding) << c.head;

    struct InterimCase {
        std::string data;
        size_t start;
    } interims[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 0},
        {"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", 27},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 104 x\n\nHTTP/1.1 404 No\r\n\r\n", 41},
        {"HTTP/1.1 101 Switching\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", 0},   // not interim: a refusal
        {"HTTP/1.1 102 Processing\r\n", kNoHeaderEnd},
        {"HTTP/1.1 1020 x\r\n\r\n", 0},
    };
    for (const auto& c : interims) EXPECT_EQ(finalAnswerStart(c.data.data(), c.data.size()), c.start) << c.data;
}

TEST(RedirectLocation, IsResolvedAgainstTheRequestUrl) {
    struct Case {
        const char* base;
        const char* location;
        const char* resolved;    // null: refused
    } cases[] = {
        {"http://a/b/c?q", "http://other:81/x", "http://other:81/x"},
        {"http://a/b/c", "HTTPS://other/x#frag", "HTTPS://other/x"},
        {"https://u:p@a/b/c", "//other/x", "https://other/x"},
        {"http://u:p@a:8080/b/c?q", "/x/y", "http://u:p@a:8080/x/y"},
        {"http://a/b/c?q", "d", "http://a/b/d"},
        {"http://a/b/c/", "d?e", "http://a/b/c/d?e"},
        {"http://a/b/c?q", "?r", "http://a/b/c?r"},
        {"http://a", "d", "http://a/d"},
        {"http://a?q", "?r", "http://a/?r"},
        {"http://a/b/c/d", "../../e", "http://a/e"},
        {"http://a/b/c", "../../../e", "http://a/e"},
        {"http://a/b/c", "./e/./f/..", "http://a/b/e/"},
        {"http://a/b/c", "/x/../y?z=/../", "http://a/y?z=/../"},
        {"http://a/b", "ftp://other/x", nullptr},
        {"http://a/b", "javascript:alert(1)", nullptr},
        {"http://a/b", "", nullptr},
        {"http://a/b", "#only", nullptr},
        {"http://a/b", "/x y", nullptr},
        {"http://a/b", "/x\x01", nullptr},
    };
    for (const Case& c : cases) {
        char out[64];
        bool resolved = resolveLocation(c.base, c.location, out, sizeof out);
        EXPECT_EQ(resolved, c.resolved != nullptr) << c.base << " + " << c.location;
        if (resolved && c.resolved) EXPECT_STREQ(out, c.resolved) << c.base << " + " << c.location;
    }
    char small[16];
    EXPECT_FALSE(resolveLocation("http://a/b", "/0123456789", small, sizeof small));
}

constexpr const char* kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n";

struct EngineCase {
    const char* name;
    std::string response;
    size_t chunk;
    int32_t status;
    const char* file;        // null: no file is left
    const char* line;        // in the diagnostic text
};

// The engine's answers end to end: what is saved, what is refused and how it is named.
TEST_F(Download, AnswersAreFramedAndRefusalsNamed) {
    std::string big;
    for (int i = 0; i < 3000; ++i) big += "a\r\n0123456789\r\n";
    big += "0\r\n\r\n";
    const EngineCase cases[] = {
        {"chunked", std::string(kChunkedHead) + "4\r\nWiki\r\n5\r\npedia\r\n0\r\nX: y\r\n\r\n", 7, kStatusClosedOk,
         "Wikipedia", ""},
        {"chunked, many blocks", std::string(kChunkedHead) + big, 30720, kStatusClosedOk, nullptr, ""},
        {"interim answers", "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 104 x\r\n\r\nHTTP/1.0 200 OK\r\n\r\nbody", 5,
         kStatusClosedOk, "body", ""},
        {"length list", "HTTP/1.0 200 OK\r\nContent-Length: 6, 6\r\n\r\nsix bytes", 30720, kStatusClosedOk, "six by",
         ""},
        {"cut chunk", std::string(kChunkedHead) + "9\r\nWiki", 30720, kStatusBodyCut, nullptr, "Chunked=cut\r\n"},
        {"no last chunk", std::string(kChunkedHead) + "4\r\nWiki\r\n", 30720, kStatusBodyCut, nullptr,
         "Chunked=cut\r\n"},
        {"bad size", std::string(kChunkedHead) + "4\r\nWiki\r\nzz\r\n", 30720, kStatusCodingRefused, nullptr,
         "Chunked=size\r\n"},
        {"gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxx", 30720, kStatusCodingRefused, nullptr,
         "TransferEncoding=refused\r\n"},
        {"no answer", "", 30720, kStatusServerError, nullptr, "Answer=none\r\n"},
        {"header cut", "HTTP/1.0 200 OK\r\nX: y", 30720, kStatusServerError, nullptr, "Answer=cut\r\n"},
        {"header too long", "HTTP/1.0 200 OK\r\nX: " + std::string(40000, 'h'), 30720, kStatusServerError, nullptr,
         "Answer=header too long\r\n"},
        {"interim only", "HTTP/1.1 102 Processing\r\n\r\n", 30720, kStatusServerError, nullptr, "Answer=none\r\n"},
    };
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        client = std::make_unique<DownloadClient>(os, net);
        os.files.erase(kOutput);
        std::memset(text, 0, sizeof text);
        cancel = 0;
        FakePeer& p = serve(c.response);
        p.chunk = c.chunk;
        EXPECT_EQ(download(*client, request("http://server/f", 100)), c.status);
        if (c.file) EXPECT_EQ(os.fileText(kOutput), c.file);
        if (c.status < 0) EXPECT_FALSE(os.fileExists(kOutput));
        EXPECT_NE(std::string(text).find(c.line), std::string::npos) << text;
    }
    EXPECT_FALSE(net.stalled);
}

TEST_F(Download, AChunkedBodyEndsAtItsLastChunkOnAConnectionKeptOpen) {
    FakePeer& p = serve(std::string(kChunkedHead) + "3\r\nabc\r\n0\r\n\r\n");
    p.closeAfterResponse = false;
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusClosedOk);
    EXPECT_EQ(os.fileText(kOutput), "abc");
    EXPECT_FALSE(net.stalled);
}

std::string redirectTo(const std::string& location, int code = 302) {
    return "HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " + location + "\r\nContent-Length: 5\r\n\r\nmoved";
}

TEST_F(Download, RedirectsAreFollowedToTheFinalAnswer) {
    net.hosts["mirror"] = vexa::test::FakeNetOs::address(127, 0, 0, 30);
    serve(redirectTo("/short/../files/redist.exe", 301));
    serve(redirectTo("http://mirror:8080/dl?id=7", 307));
    serve(redirectTo("next", 308));
    serve("HTTP/1.0 200 OK\r\n\r\nthe file");
    EXPECT_EQ(download(*client, request("http://user:pw@server/go")), kStatusClosedOk);
    EXPECT_EQ(os.fileText(kOutput), "the file");
    ASSERT_EQ(net.finishedPeers.size(), 4u);
    EXPECT_EQ(peer(1).received.substr(0, peer(1).received.find("\r\n")), "GET /files/redist.exe HTTP/1.0");
    EXPECT_NE(peer(1).received.find("Authorization: Basic"), std::string::npos);   // the same server
    EXPECT_EQ(peer(2).address, vexa::test::FakeNetOs::address(127, 0, 0, 30));
    EXPECT_EQ(peer(2).port, 8080);
    EXPECT_EQ(peer(2).received.find("Authorization"), std::string::npos);
    EXPECT_EQ(peer(3).received.substr(0, peer(3).received.find("\r\n")), "GET /next HTTP/1.0");
    char route[200];
    describeRoute(*client, route, sizeof route);
    EXPECT_STREQ(route, "sockets, direct, redirected 3 times to http://mirror:8080/next");
}

// The next hop goes through the proxy route of its own host, as the first did.
TEST_F(Download, ARedirectThroughTheProxyGoesThroughItAgain) {
    useLorvaneProxy("proxy:8080");
    serve(redirectTo("http://mirror/x"));
    serve("HTTP/1.0 200 OK\r\n\r\nproxied");
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusClosedOk);
    EXPECT_EQ(os.fileText(kOutput), "proxied");
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(peer(i).port, 8080);
    EXPECT_EQ(peer(1).received.substr(0, peer(1).received.find("\r\n")), "GET http://mirror/x HTTP/1.0");
}

TEST_F(Download, RedirectsThatAreNotFollowedAreNamed) {
    struct Case {
        const char* name;
        const char* url;
        int hops;                // answers of the redirect
        std::string location;
        const char* line;
    } cases[] = {
        {"a loop", "http://server/loop", 6, "/loop", "Redirect=too many\r\n"},
        {"to another scheme", "http://server/f", 1, "ftp://server/f", "Redirect=location\r\n"},
        {"without a location", "http://server/f", 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = std::make_unique<DownloadClient>(os, net);
        net.finishedPeers.clear();
        std::memset(text, 0, sizeof text);
        for (int i = 0; i < c.hops; ++i)
            serve(c.location.empty() ? "HTTP/1.1 302 Found\r\n\r\n" : redirectTo(c.location));
        int32_t status = download(*client, request(c.url));
        EXPECT_EQ(status, c.location.empty() ? kStatusServerError : kStatusRedirectRefused);
        EXPECT_EQ(net.finishedPeers.size(), size_t(c.hops));
        EXPECT_NE(std::string(text).find(c.line), std::string::npos) << text;
        EXPECT_FALSE(os.fileExists(kOutput));
        net.peers.clear();
    }
}

TEST_F(Download, APostFollowsA303AsAGetAndA307AsAPost) {
    serve(redirectTo("/b", 303));
    serve(redirectTo("/c", 307));
    serve("HTTP/1.0 200 OK\r\n\r\nthanks");
    DownloadRequest r = request("http://server/a");
    r.expectedSize = -1;
    r.target = "name=value";
    EXPECT_EQ(download(*client, r), kStatusClosedOk);
    EXPECT_EQ(peer(0).received.substr(0, 4), "POST");
    EXPECT_EQ(peer(1).received.substr(0, 4), "GET ");
    EXPECT_EQ(peer(2).received.substr(0, 4), "GET ");
}

}  // namespace
