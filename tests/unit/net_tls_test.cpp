// https:// over the socket engine against the scripted TLS provider
// (FakeTls in fake_net_os.h: tokens "<...>", server messages "[...]",
// records "{NNNN...}", "!" close_notify, "~" a new handshake): the handshake,
// the record loop, the end of the stream, the refusals and the routes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_net_os/download_fixture.h"

using namespace vexa;
using namespace vexa::net;
using vexa::test::Download;
using vexa::test::FakeNetOs;
using vexa::test::FakeOs;
using vexa::test::FakePeer;
using vexa::test::kOkHead;
using vexa::test::kOutput;

namespace {

const std::string kDirectRequest = "GET /f HTTP/1.0\r\nAccept: */*\r\nHost: server\r\n\r\n";

std::string record(const std::string& plain) { return FakeNetOs::tlsRecord(plain); }

class Tls : public Download {
protected:
    void SetUp() override {
        Download::SetUp();
        net.tls.available = true;
    }

    FakePeer& serveTls(const std::string& wire, std::vector<std::string> flights = {"[done]"}) {
        FakePeer& peer = serve(wire);
        peer.tlsFlights = std::move(flights);
        return peer;
    }

    // Every handle the provider gave is back: credentials, context, tokens.
    void expectReleased(const std::string& name) {
        EXPECT_EQ(net.tls.credentialsHeld, 0) << name;
        EXPECT_EQ(net.tls.contextsHeld, 0) << name;
        EXPECT_EQ(net.tls.buffersHeld, 0) << name;
    }
};

TEST_F(Tls, DirectFetchSpeaksTlsToPort443AndChecksTheCertificate) {
    serveTls(record(kOkHead + "body bytes") + "!");
    EXPECT_EQ(download(*client, request("https://server/f", 10)), kStatusClosedOk);
    EXPECT_EQ(os.fileText(kOutput), "body bytes");
    EXPECT_EQ(counter, 10);
    const FakePeer& done = peer();
    EXPECT_EQ(done.port, 443);
    // SNI and the certificate check name the URL's host; our chain check decides.
    EXPECT_EQ(net.tls.targets.front(), "server");
    EXPECT_EQ(net.tls.verifiedHost, "server");
    EXPECT_EQ(net.tls.requests & 0x00080000u, 0x00080000u);
    EXPECT_EQ(net.tls.credentialFlags, kCredentialFlags);
    EXPECT_EQ(net.tls.protocolsAsked, std::vector<uint32_t>{kProtocolTls12 | kProtocolTls13});
    // Only tokens and records went out, the request inside one record, and
    // close_notify at the end.
    EXPECT_EQ(done.received, "<hello server><finished>" + record(kDirectRequest) + "<close_notify>");
    EXPECT_TRUE(done.shutDown && done.closed);
    expectReleased("direct");
}

TEST_F(Tls, HandshakesThatTakeMoreThanOneRead) {
    struct Case {
        const char* name;
        std::vector<std::string> flights;
        size_t chunk;
        const char* tokens;        // what the client sent before its request
    };
    const Case cases[] = {
        {"a message split across reads", {"[done]"}, 2, "<hello server><finished>"},
        {"two rounds, the second flight holding two messages", {"[more]", "[more][done]"}, 30720,
         "<hello server><more><more><finished>"},
        // TLS 1.3: a ticket right behind the last handshake message.
        {"a ticket in the same read", {"[done]~[ticket]"}, 30720, "<hello server><finished>"},
        // Asked for a client certificate, the provider goes on without one
        // when it is called again on the same flight.
        {"a request for a client certificate", {"[certreq][done]"}, 30720, "<hello server><no certificate><finished>"},
    };
    for (const Case& c : cases) {
        net.peers.clear();
        net.finishedPeers.clear();
        net.tls.certificateRequestSeen = false;
        serveTls(record(kOkHead + "body") + "!", c.flights).chunk = c.chunk;
        EXPECT_EQ(download(*client, request("https://server/f")), kStatusClosedOk) << c.name;
        EXPECT_EQ(os.fileText(kOutput), "body") << c.name;
        EXPECT_EQ(peer().received.substr(0, std::string(c.tokens).size()), c.tokens) << c.name;
        expectReleased(c.name);
    }
}

TEST_F(Tls, RecordsAreOpenedAcrossAndWithinReads) {
    struct Case {
        const char* name;
        std::string wire;
        size_t chunk;
    };
    const std::string body(40000, 'b');
    const Case cases[] = {
        {"records split across reads", record(kOkHead + "bo") + record("dy") + "!", 3},
        {"two records in one read", record(kOkHead) + record("body") + "!", 30720},
        {"a new handshake between records", record(kOkHead + "bo") + "~[done]" + record("dy") + "!", 30720},
        {"a ticket between records", record(kOkHead + "bo") + "~[ticket]" + record("dy") + "!", 30720},
        {"a ticket split across reads", record(kOkHead + "bo") + "~[ticket]" + record("dy") + "!", 2},
        // Nothing of the new handshake has come yet: the provider is asked
        // with an empty input, and the ticket follows in the next read.
        {"a new handshake asked for at the end of a read", record(kOkHead + "bo") + "~[ticket]" + record("dy") + "!",
         record(kOkHead + "bo").size() + 1},
        // More plaintext than the first block holds, all in one read: what
        // stays in the session is read on without another event.
        {"more than the first block", record(kOkHead + body.substr(0, 8000)) + record(body.substr(8000, 8000)) +
                                          record(body.substr(16000, 8000)) + record(body.substr(24000, 8000)) +
                                          record(body.substr(32000)) + "!",
         1 << 20},
    };
    for (const Case& c : cases) {
        net.peers.clear();
        FakePeer& p = serveTls(c.wire);
        p.chunk = c.chunk;
        p.closeAfterResponse = false;   // close_notify alone ends the body
        EXPECT_EQ(download(*client, request("https://server/f")), kStatusClosedOk) << c.name;
        std::string expected = c.wire.size() > 40000 ? body : "body";
        EXPECT_TRUE(os.fileText(kOutput) == expected) << c.name << ": " << text;
        EXPECT_FALSE(net.stalled) << c.name;
        expectReleased(c.name);
    }
    // The new handshake's token went out after the request.
    const std::string& sent = net.finishedPeers.at(2).received;
    EXPECT_EQ(sent.find("<finished>", sent.find(kDirectRequest)), sent.size() - 24);
}

// A body is whole when its declared length arrived, or, without one, when the
// server ended it with close_notify; a bare close is a cut download.
TEST_F(Tls, TheEndOfTheStreamDecidesWhetherTheBodyIsWhole) {
    struct Case {
        const char* name;
        std::string head;
        std::string tail;           // after the body's record
        int32_t status;
        bool resetAfterResponse = false;   // our close_notify meets a connection reset
    };
    const std::string declared = "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n";
    const std::string tooLong = "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n";
    const Case cases[] = {
        {"close_notify, no length", kOkHead, "!", kStatusClosedOk},
        {"bare close, no length", kOkHead, "", kStatusBodyCut},
        {"bare close after the declared length", declared, "", kStatusClosedOk},
        {"close_notify before the declared length", tooLong, "!", kStatusBodyCut},
        {"bare close before the declared length", tooLong, "", kStatusBodyCut},
        {"a whole body, then a reset at our close_notify", kOkHead, "!", kStatusClosedOk, true},
    };
    for (const Case& c : cases) {
        text[0] = '\0';
        serveTls(record(c.head + "body") + c.tail).resetAfterResponse = c.resetAfterResponse;
        EXPECT_EQ(download(*client, request("https://server/f")), c.status) << c.name;
        EXPECT_EQ(os.fileExists(kOutput), c.status == kStatusClosedOk) << c.name;
        if (c.status == kStatusBodyCut) EXPECT_STREQ(text, "BodyLength=short\r\n") << c.name;
        expectReleased(c.name);
    }
}

// Inside TLS every failure names its cause too, and a chunked body ends at
// its last chunk whether or not close_notify follows.
TEST_F(Tls, AnswersInsideTheSessionAreFramedAndRefusalsNamed) {
    struct Case {
        const char* name;
        std::string wire;
        int32_t status;
        const char* line;
    };
    std::string header = "HTTP/1.0 200 OK\r\nX: ";
    std::string longHeader = record(header + std::string(9000, 'h')) + record(std::string(9999, 'h')) +
                             record(std::string(9999, 'h')) + record(std::string(9999, 'h'));
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n";
    const Case cases[] = {
        {"chunked, bare close", record(chunked), kStatusClosedOk, ""},
        {"chunked, close_notify", record(chunked) + "!", kStatusClosedOk, ""},
        {"garbage after the handshake", "garbage", kStatusSecureRefused, "Tls=record 0x80090330\r\n"},
        {"a record cut by the close", "{0009bo", kStatusSecureRefused, "Tls=record 0x80090318\r\n"},
        {"a header too long", longHeader, kStatusServerError, "Answer=header too long\r\n"},
    };
    for (const Case& c : cases) {
        std::memset(text, 0, sizeof text);
        os.files.erase(kOutput);
        serveTls(c.wire);
        EXPECT_EQ(download(*client, request("https://server/f")), c.status) << c.name;
        EXPECT_STREQ(text, c.line) << c.name;
        EXPECT_EQ(os.fileExists(kOutput), c.status >= 0) << c.name;
        expectReleased(c.name);
    }
}

// The low-speed limit counts the bytes the socket brings: a handshake
// trickled a byte at a time ends at it, though no record ever completes.
TEST_F(Tls, ATrickledHandshakeEndsAtTheLowSpeedLimit) {
    os.environment["vexa_test_net_deadline_ms"] = "1000";
    serveTls("", {"[" + std::string(5000, 'm')}).chunk = 1;
    net.onEvent = [&](uint32_t, size_t) { net.ticks += 300; };
    EXPECT_EQ(download(*client, request("https://server/f")), kStatusTooSlow);
    EXPECT_STREQ(text, "Timeout=slow\r\n");
    EXPECT_LT(net.ticks, 2000u);
    expectReleased("trickle");
}

TEST_F(Tls, RefusalsEndWithTheirLineAndSendNoRequest) {
    struct Case {
        const char* name;
        std::vector<std::string> flights;
        std::string wire;
        uint32_t certificateError;
        const char* line;
        uint32_t chainErrors = 0;
    };
    const Case cases[] = {
        {"untrusted root", {"[done]"}, "", 0x800B0109, "Tls=certificate 0x800B0109\r\n"},
        {"name mismatch", {"[done]"}, "", 0x800B010F, "Tls=certificate 0x800B010F\r\n"},
        // A policy that lets a chain pass that ends short of any root.
        {"a chain that reaches no root", {"[done]"}, "", 0, "Tls=certificate 0x800B010A\r\n", kChainIsPartial},
        {"handshake refused", {"[fail]"}, "", 0, "Tls=handshake 0x80090326\r\n"},
        {"a record that does not decrypt", {"[done]"}, "{0004bodyX", 0, "Tls=record 0x80090330\r\n"},
        // Asked once more, the provider still finds the credentials wanting.
        {"a client certificate asked for twice", {"[certreq]"}, "", 0, "Tls=handshake 0x00090320\r\n"},
    };
    for (const Case& c : cases) {
        text[0] = '\0';
        net.tls.certificateError = c.certificateError;
        net.tls.chainErrors = c.chainErrors;
        net.tls.certificateRequestRepeats = true;
        serveTls(c.wire, c.flights);
        EXPECT_EQ(download(*client, request("https://server/f", 4)), kStatusSecureRefused) << c.name;
        EXPECT_STREQ(text, c.line) << c.name;
        EXPECT_FALSE(os.fileExists(kOutput) && !os.fileText(kOutput).empty()) << c.name;
        if (c.wire.empty()) EXPECT_EQ(FakeNetOs::unwrapRecords(net.finishedPeers.back().received), "") << c.name;
        expectReleased(c.name);
    }
}

TEST_F(Tls, ProtocolsFallBackOnlyWhereTheSystemRefusesThem) {
    struct Case {
        std::vector<uint32_t> refused;
        std::vector<uint32_t> asked;
        int32_t status;
    };
    const uint32_t both = kProtocolTls12 | kProtocolTls13;
    const Case cases[] = {
        {{both}, {both, kProtocolTls12}, kStatusClosedOk},
        {{both, kProtocolTls12}, {both, kProtocolTls12, kProtocolSystemDefault}, kStatusClosedOk},
        {{both, kProtocolTls12, kProtocolSystemDefault}, {both, kProtocolTls12, kProtocolSystemDefault},
         kStatusSecureRefused},
    };
    for (const Case& c : cases) {
        net.tls.refusedProtocols = c.refused;
        net.tls.protocolsAsked.clear();
        serveTls(record(kOkHead + "body") + "!");
        EXPECT_EQ(download(*client, request("https://server/f")), c.status) << c.refused.size();
        EXPECT_EQ(net.tls.protocolsAsked, c.asked) << c.refused.size();
    }
    EXPECT_NE(std::string(text).find("Tls=handshake 0x80090331"), std::string::npos);
}

// Through the HTTP proxy: CONNECT with the proxy's credentials when set, and
// inside the tunnel the request as sent to the server itself.
TEST_F(Tls, ConnectOpensATunnelWithoutGivingTheServerTheProxyCredentials) {
    struct Case {
        const char* url;
        const char* user;
        std::string connect;
        std::string inner;
    };
    const Case cases[] = {
        {"https://server/f", "user",
         "CONNECT server:443 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\nHost: server:443\r\n\r\n",
         kDirectRequest},
        {"https://server/f", nullptr, "CONNECT server:443 HTTP/1.0\r\nHost: server:443\r\n\r\n", kDirectRequest},
        {"https://a:b@server:8443/f", "user",
         "CONNECT server:8443 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\nHost: server:8443\r\n\r\n",
         "GET /f HTTP/1.0\r\nAuthorization: Basic YTpi\r\nAccept: */*\r\nHost: server:8443\r\n\r\n"},
    };
    for (const Case& c : cases) {
        FakeOs freshOs;
        FakeNetOs freshNet;
        DownloadClient fresh(freshOs, freshNet);
        freshNet.windowProcedure = [&](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(fresh, m, w, l); };
        freshNet.hosts = net.hosts;
        freshNet.cancelOnStall = &cancel;
        freshNet.tls.available = true;
        freshOs.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
        freshOs.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", "proxy:8080");
        if (c.user) {
            freshOs.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyUsername", "", c.user);
            freshOs.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyPassword", "", "secret");
        }
        FakePeer p;
        p.connectReply = "HTTP/1.0 200 Connection established\r\nProxy-Agent: test\r\n\r\n";
        p.tlsFlights = {"[done]"};
        p.response = record(kOkHead + "body") + "!";
        freshNet.peers.push_back(p);
        EXPECT_EQ(download(fresh, request(c.url)), kStatusClosedOk) << c.url;
        EXPECT_EQ(freshOs.fileText(kOutput), "body") << c.url;
        const FakePeer& done = freshNet.finishedPeers.at(0);
        EXPECT_EQ(done.address, FakeNetOs::address(127, 0, 0, 21)) << c.url;
        EXPECT_EQ(done.port, 8080) << c.url;
        ASSERT_EQ(done.received.substr(0, c.connect.size()), c.connect) << c.url;
        std::string tunnel = done.received.substr(c.connect.size());
        EXPECT_EQ(tunnel.substr(0, 14), "<hello server>") << c.url;
        EXPECT_EQ(FakeNetOs::unwrapRecords(tunnel), c.inner) << c.url;
    }
}

TEST_F(Tls, ARefusedTunnelIsTheProxysServerError) {
    const std::string noBlankLine = "HTTP/1.0 200 OK\r\nX-Filler: " + std::string(kTransferBufferSize, 'a');
    const std::pair<std::string, const char*> replies[] = {
        {"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n",
         "407 Proxy Authentication Required"},
        {"HTTP/1.1 502 Bad Gateway\r\n\r\n", "502 Bad Gateway"},
        {noBlankLine, "200 OK"},
    };
    useLorvaneProxy("proxy:8080");
    for (const auto& [reply, line] : replies) {
        text[0] = '\0';
        serveTls(record(kOkHead + "body")).connectReply = reply;
        EXPECT_EQ(download(*client, request("https://server/f")), kStatusServerError) << line;
        EXPECT_EQ(std::string(text), std::string("\r\n\r\n") + line) << line;
        EXPECT_TRUE(net.tls.protocolsAsked.empty()) << line;
        EXPECT_FALSE(os.fileExists(kOutput) && !os.fileText(kOutput).empty()) << line;
    }
}

TEST_F(Tls, SocksOpensTheTunnelToPort443BeforeTheHandshake) {
    useLorvaneProxy("socks=socks:1080");
    serveTls(record(kOkHead + "body") + "!").socksReply = std::string("\0\x5a\0\0\0\0\0\0", 8);
    EXPECT_EQ(download(*client, request("https://server/f")), kStatusClosedOk);
    EXPECT_EQ(os.fileText(kOutput), "body");
    const FakePeer& done = peer();
    EXPECT_EQ(done.port, 1080);
    EXPECT_EQ(done.received.substr(0, 9), std::string("\x04\x01\x01\xBB\x7F\0\0\x14\0", 9));
    EXPECT_EQ(done.received.substr(9, 14), "<hello server>");
    EXPECT_EQ(FakeNetOs::unwrapRecords(done.received.substr(9)), kDirectRequest);
}

// A handshake that never completes meets the silence deadline; Cancel during
// it resets the connection. Either way nothing is stored and the provider's
// handles are freed.
TEST_F(Tls, DeadlineAndCancelApplyDuringTheHandshake) {
    os.environment["vexa_test_net_deadline_ms"] = "1000";
    serveTls("", {"[mo"});
    EXPECT_EQ(download(*client, request("https://server/f")), kStatusTimedOut);
    EXPECT_STREQ(text, "Timeout=receive\r\n");
    EXPECT_FALSE(net.stalled);
    expectReleased("deadline");

    serveTls("", {"[mo"});
    net.onEvent = [&](uint32_t event, size_t) {
        if (event == kEventRead) cancel = 1;
    };
    net.cancelOnStall = nullptr;
    EXPECT_GE(download(*client, request("https://server/f")), 0);
    EXPECT_TRUE(net.finishedPeers.back().lingerReset);
    EXPECT_EQ(FakeNetOs::unwrapRecords(net.finishedPeers.back().received), "");
    expectReleased("cancel");
}

}  // namespace
