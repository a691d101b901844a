// The download call end to end against the scripted network: routes, the
// receive buffer rules, failures, cancel, post and diagnostic text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "fake_net_os/download_fixture.h"
#include "net/socket_engine.h"

using namespace vexa;
using namespace vexa::net;
using vexa::test::Download;
using vexa::test::FakeNetOs;
using vexa::test::FakeOs;
using vexa::test::FakePeer;
using vexa::test::kOkHead;
using vexa::test::kOutput;

namespace {

// The header may end in CR LF pairs or bare line feeds. In both forms the file must begin right
// after the empty line, with no header byte or line break in front of the body.
TEST_F(Download, DirectGetStoresExactlyTheBody) {
    const char* endings[] = {"\r\n\r\n", "\n\n"};
    for (const char* ending : endings) {
        // Each ending gets its own platform and client, so neither a file nor a connection of the
        // first round can satisfy the checks of the second.
        FakeOs freshOs;
        FakeNetOs freshNet;
        DownloadClient fresh(freshOs, freshNet);
        // The fake network delivers socket events as window messages. This hook hands them to the
        // client, which otherwise would not learn that it is connected or has data to read.
        freshNet.windowProcedure = [&](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(fresh, m, w, l); };
        freshNet.hosts["server"] = FakeNetOs::address(127, 0, 0, 20);
        FakePeer p;
        p.response = std::string("HTTP/1.0 200 OK") + ending + "body bytes";
        freshNet.peers.push_back(p);
        counter = 0;
        DownloadRequest r = request("http://server/dir/file", 10);
        EXPECT_EQ(download(fresh, r), kStatusClosedOk) << ending;
        EXPECT_EQ(freshOs.fileText(kOutput), "body bytes") << ending;
        EXPECT_EQ(counter, 10);
        const FakePeer& done = freshNet.finishedPeers.at(0);
        EXPECT_EQ(done.received, "GET /dir/file HTTP/1.0\r\nAccept: */*\r\nHost: server\r\n\r\n");
        EXPECT_EQ(done.address, FakeNetOs::address(127, 0, 0, 20));
        EXPECT_EQ(done.port, 80);
        EXPECT_TRUE(done.deselected && done.shutDown && done.closed);
        // A normal end is an orderly one: events are switched off, the connection is shut down and
        // then closed. The reset through the linger option belongs to the cancel, tested further
        // down.
        EXPECT_FALSE(done.lingerReset);
    }
}

// The password itself contains an "@", so the credentials end at the last "@" before the path. The
// Host line must show only "server", without any part of them.
TEST_F(Download, CredentialsInTheUrlGiveTheAuthorizationHeader) {
    serve(kOkHead + "x");
    EXPECT_EQ(download(*client, request("http://user:pa@ss@server/f")), kStatusClosedOk);
    EXPECT_EQ(peer().received, "GET /f HTTP/1.0\r\nAuthorization: Basic dXNlcjpwYUBzcw==\r\nAccept: */*\r\n"
                               "Host: server\r\n\r\n");
}

TEST_F(Download, BodyIsWrittenInOnePieceWhenTheServerCloses) {
    // Head and body together make 20,000 bytes, which the peer hands out in exactly five chunks of
    // 4,000.
    std::string body(20000 - kOkHead.size(), 'b');
    FakePeer& p = serve(kOkHead + body);
    p.chunk = 4000;
    std::vector<size_t> sizesSeen;
    // The file size is noted at each event, which shows when the client writes and not just what
    // the file holds in the end.
    net.onEvent = [&](uint32_t, size_t) { sizesSeen.push_back(os.files[kOutput].size()); };
    EXPECT_EQ(download(*client, request("http://server/f", 20000)), kStatusClosedOk);
    EXPECT_EQ(os.fileText(kOutput), body);
    // Five reads and the close: nothing was written before the close.
    ASSERT_GE(sizesSeen.size(), 6u);
    for (size_t size : sizesSeen) EXPECT_EQ(size, 0u);
}

TEST_F(Download, ABufferWithLessThanOneSegmentFreeIsWritten) {
    std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    // The answer is one byte longer than the chunk. The first read leaves 29,260 bytes pending,
    // which is still kept; the second adds a single byte and so tips the buffer over the limit.
    FakePeer& p = serve(head + std::string(29261 - head.size(), 'b'));
    p.chunk = 29260;
    // The server keeps the connection open, so the write cannot be put down to a close. Without a
    // declared length nothing else would end the call, hence the cancel at the stall.
    p.closeAfterResponse = false;
    std::vector<size_t> sizesSeen;
    net.onEvent = [&](uint32_t, size_t) { sizesSeen.push_back(os.files[kOutput].size()); };
    download(*client, request("http://server/f"));   // ends by the stall's cancel
    ASSERT_EQ(sizesSeen.size(), 4u);                  // connect, write, two reads
    EXPECT_EQ(sizesSeen[3], 0u);                      // 29,260 pending: kept
    EXPECT_EQ(os.files[kOutput].size(), 29261 - head.size());
}

TEST_F(Download, BodyAfterTheFirstBlockIsWrittenInBodyBlocks) {
    // The header shares the first buffer with the start of the body, so the first write to the
    // file is shorter than that buffer by the length of the header.
    const size_t firstBody = kTransferBufferSize - kOkHead.size();
    const size_t bodySize = firstBody + kBodyBufferSize + 5000;
    FakePeer& p = serve(kOkHead + std::string(bodySize, 'b'));
    p.chunk = 65536;
    std::vector<size_t> sizesSeen;
    net.onEvent = [&](uint32_t, size_t) {
        size_t size = os.files[kOutput].size();
        // Only changes of size are recorded, so the number of events between two writes does not
        // matter. The final size is missing from the list because the last 5,000 bytes are written
        // at the close, after which no event follows.
        if (sizesSeen.empty() || sizesSeen.back() != size) sizesSeen.push_back(size);
    };
    EXPECT_EQ(download(*client, request("http://server/f", int32_t(bodySize))), kStatusClosedOk);
    // The header's block as it filled, then one full body block; the rest at the close.
    EXPECT_EQ(sizesSeen, (std::vector<size_t>{0, firstBody, firstBody + kBodyBufferSize}));
    EXPECT_EQ(os.files[kOutput].size(), bodySize);
    EXPECT_EQ(counter, int32_t(bodySize));
}

TEST_F(Download, HttpProxyGetsTheWholeUrlAndProxyCredentials) {
    useLorvaneProxy("proxy:3128", "puser");
    serve(kOkHead + "x");
    EXPECT_EQ(download(*client, request("ftp://server/dir/f")), kStatusClosedOk);
    EXPECT_EQ(peer().address, FakeNetOs::address(127, 0, 0, 21));
    EXPECT_EQ(peer().port, 3128);
    EXPECT_EQ(peer().received, "GET http://server/dir/f HTTP/1.0\r\nProxy-Authorization: Basic cHVzZXI6c2VjcmV0\r\n"
                               "Accept: */*\r\nHost: server\r\n\r\n");
}

TEST_F(Download, SocksProxyGetsTheNineByteRequestFirst) {
    useLorvaneProxy("socks=socks:1080", "puser");
    FakePeer& p = serve(kOkHead + "body");
    // The reply contains null bytes, so its length must be given; built from the literal alone the
    // string would be empty. The second byte, 0x5A (90), is the SOCKS4 code for a granted request.
    p.socksReply = std::string("\0\x5a\0\0\0\0\0\0", 8);
    EXPECT_EQ(download(*client, request("http://server/f", 4)), kStatusClosedOk);
    EXPECT_EQ(os.fileText(kOutput), "body");
    // The eight bytes of the SOCKS reply are neither stored nor counted as progress: file and
    // counter show only the four bytes of the body.
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(peer().address, FakeNetOs::address(127, 0, 0, 22));
    EXPECT_EQ(peer().port, 1080);
    EXPECT_EQ(peer().received.substr(0, 9), std::string("\x04\x01\x00\x50\x7f\x00\x00\x14\x00", 9));
    // The direct request line, and no proxy credentials.
    EXPECT_EQ(peer().received.substr(9), "GET /f HTTP/1.0\r\nAccept: */*\r\nHost: server\r\n\r\n");
}

TEST_F(Download, BypassedHostIsFetchedDirectlyOnPort80) {
    for (const char* server : {"proxy:3128", "socks=socks:1080"}) {
        FakeOs freshOs;
        FakeNetOs freshNet;
        DownloadClient fresh(freshOs, freshNet);
        freshNet.windowProcedure = [&](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(fresh, m, w, l); };
        freshNet.hosts["www.server.test"] = FakeNetOs::address(127, 0, 0, 23);
        freshOs.setRegistry(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                            "ProxyServer", server);
        freshOs.setRegistry(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                            "ProxyOverride", "*.server.test");
        freshOs.registryNumbers["HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings|ProxyEnable"] = 1;
        freshNet.hosts["proxy"] = FakeNetOs::address(127, 0, 0, 21);
        FakePeer p;
        p.response = kOkHead + "x";
        freshNet.peers.push_back(p);
        EXPECT_EQ(download(fresh, request("http://www.server.test/f")), kStatusClosedOk) << server;
        const FakePeer& done = freshNet.finishedPeers.at(0);
        EXPECT_EQ(done.address, FakeNetOs::address(127, 0, 0, 23)) << server;
        EXPECT_EQ(done.port, 80) << server;
        EXPECT_EQ(done.received, "GET /f HTTP/1.0\r\nAccept: */*\r\nHost: www.server.test\r\n\r\n") << server;
    }
}

// Without a TLS provider an https:// URL is refused before any connection,
// directly, through either kind of proxy and for a post, and never sent as a
// plain request.
TEST_F(Download, WithoutATlsProviderHttpsIsRefusedWithoutConnecting) {
    const char* proxies[] = {nullptr, "proxy:8080", "socks=socks:1080"};
    for (const char* proxy : proxies) {
        for (int32_t size : {100, -1}) {
            FakeOs freshOs;
            FakeNetOs freshNet;
            DownloadClient fresh(freshOs, freshNet);
            freshNet.hosts = net.hosts;
            freshNet.cancelOnStall = &cancel;
            if (proxy) {
                freshOs.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
                freshOs.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", proxy);
            }
            FakePeer p;
            p.response = kOkHead + "plain";
            freshNet.peers.push_back(p);
            text[0] = '\0';
            DownloadRequest r = request("HTTPS://server:443/f", size);
            if (size < 0) r.target = "a=1";
            EXPECT_EQ(download(fresh, r), kStatusSecureRefused) << (proxy ? proxy : "direct") << size;
            EXPECT_EQ(freshNet.peers.size(), 1u) << (proxy ? proxy : "direct");
            EXPECT_TRUE(freshNet.finishedPeers.empty());
            EXPECT_STREQ(text, "Tls=unavailable\r\n");
        }
    }
}

// The script prepares the faults and peers of one case on a fresh network. A null URL stands for
// the one with an overlong host name, which is built at run time.
struct FailureCase {
    const char* name;
    const char* url;
    std::function<void(FakeNetOs&)> script;
    int32_t status;
};

TEST_F(Download, FailuresGiveTheirStatus) {
    const FailureCase cases[] = {
        {"404", "http://server/f", [](FakeNetOs& n) { FakePeer p; p.response = "HTTP/1.0 404 Not Found\r\n\r\nno"; n.peers.push_back(p); }, kStatusServerError},
        {"refused", "http://server/f", [](FakeNetOs& n) { FakePeer p; p.refuse = true; n.peers.push_back(p); }, kStatusEventError},
        {"unresolvable", "http://nowhere/f", [](FakeNetOs&) {}, kStatusUnresolved},
        {"empty host", "http:///f", [](FakeNetOs&) {}, kStatusUnresolved},
        {"scheme", "gopher://server/f", [](FakeNetOs&) {}, kStatusUrlRefused},
        {"empty url", "", [](FakeNetOs&) {}, kStatusUrlRefused},
        {"host too long", nullptr, [](FakeNetOs&) {}, kStatusUrlRefused},
        {"closed without answer", "http://server/f", [](FakeNetOs& n) { FakePeer p; n.peers.push_back(p); }, kStatusServerError},
        {"status line cut short", "http://server/f", [](FakeNetOs& n) { FakePeer p; p.response = "HTTP/1.0"; n.peers.push_back(p); }, kStatusServerError},
        {"header never ends", "http://server/f", [](FakeNetOs& n) { FakePeer p; p.response = "HTTP/1.0 200 OK\r\nX: " + std::string(40000, 'h'); n.peers.push_back(p); }, kStatusServerError},
        {"socket", "http://server/f", [](FakeNetOs& n) { n.socketFails = true; }, kStatusSocketFailed},
        {"select", "http://server/f", [](FakeNetOs& n) { n.selectFails = true; FakePeer p; n.peers.push_back(p); }, kStatusSelectFailed},
        {"connect", "http://server/f", [](FakeNetOs& n) { FakePeer p; p.connectFailsAtOnce = true; n.peers.push_back(p); }, kStatusConnectFailed},
        {"deselect", "http://server/f", [](FakeNetOs& n) { n.deselectFails = true; FakePeer p; p.response = kOkHead; n.peers.push_back(p); }, kStatusDeselectFailed},
    };
    std::string longUrl = "http://" + std::string(300, 'h') + "/f";
    for (const auto& c : cases) {
        FakeOs freshOs;
        FakeNetOs freshNet;
        auto fresh = std::make_unique<DownloadClient>(freshOs, freshNet);
        freshNet.windowProcedure = [&](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(*fresh, m, w, l); };
        freshNet.hosts["server"] = FakeNetOs::address(127, 0, 0, 20);
        freshNet.cancelOnStall = &cancel;
        cancel = 0;
        counter = 0;
        c.script(freshNet);
        DownloadRequest r = request(c.url ? c.url : longUrl.c_str(), 100);
        EXPECT_EQ(download(*fresh, r), c.status) << c.name;
        EXPECT_FALSE(freshNet.stalled) << c.name;
        for (const FakePeer& done : freshNet.finishedPeers) EXPECT_TRUE(done.closed) << c.name;
    }
}

TEST_F(Download, ServerErrorTextOutsideAndInsideDiagnosticMode) {
    serve("HTTP/1.0 404 Not Found\r\nServer: test\r\n\r\nmissing");
    strcpy(text, "untouched");
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusServerError);
    EXPECT_STREQ(text, "\r\n\r\n404 Not Found");
    // A failed download leaves no file, the server's error page least of all.
    EXPECT_FALSE(os.fileExists(kOutput));

    serve("HTTP/1.0 404 Not Found\r\n\r\n");
    EXPECT_EQ(download(*client, request("http://server/f", 0, nullptr)), kStatusServerError);
    EXPECT_STREQ(text, "ProxyServer=\r\nProxyIgnore=\r\nProxyPort=80\r\nProxyType=CERN\r\n"
                       "WinInet=Not Found\r\nServerError=404 Not Found\r\nWinSockError=10035\r\n");
    EXPECT_TRUE(os.fileExists(kDiagnosticFile));
}

TEST_F(Download, LongStatusLineIsCutAt250) {
    serve("HTTP/1.0 500 " + std::string(1000, 'r') + "\r\n\r\n");
    // The buffer is filled with a letter and holds no terminator, so the length can only be 250 if
    // the call itself ends the text there.
    memset(text, 'z', sizeof text);
    download(*client, request("http://server/f"));
    EXPECT_EQ(strlen(text), 250u);
}

TEST_F(Download, CancelDuringTheTransferResetsAndKeepsTheRemainingUnits) {
    FakePeer& p = serve(kOkHead);
    p.sendForever = true;
    p.chunk = 8192;
    size_t events = 0;
    // The cancel comes at the 20th event. By then at most 20 x 8,192 = 163,840 bytes can have
    // arrived, far below the expected 100,000,000, so the transfer cannot have finished by itself.
    net.onEvent = [&](uint32_t, size_t) {
        if (++events == 20) cancel = 1;
    };
    // The automatic cancel is switched off, so the flag can only be raised by the hook above.
    net.cancelOnStall = nullptr;
    int32_t status = download(*client, request("http://server/f", 100000000));
    EXPECT_GE(status, 0);
    EXPECT_GT(counter, 0);
    // A cancelled call must not add the units still open. A counter equal to the full size would
    // show a finished download.
    EXPECT_LT(counter, 100000000);
    // The endless sender still has data on the way; the reset drops it instead of waiting for an
    // orderly end.
    EXPECT_TRUE(peer().lingerReset);
    EXPECT_TRUE(peer().closed);
}

TEST_F(Download, PostSendsTheFormBodyAndCreatesNoFile) {
    serve("HTTP/1.0 200 OK\r\n\r\nthanks");
    // The library is available but must stay unloaded: a post goes over the sockets in any case.
    net.installLibrary(os);
    DownloadRequest r = request("http://server/form", -1, "a=1\r\nb=x y");
    // With a size of -1 the progress cannot come from the size, so the units are given separately
    // and must be counted in full at the end.
    r.progressUnits = 5;
    EXPECT_EQ(download(*client, r), kStatusClosedOk);
    // The line break between the fields becomes "&" and the blank becomes "+", which gives
    // "a=1&b=x+y", 9 bytes. The length counts this encoded form and is padded with blanks in
    // front.
    EXPECT_EQ(peer().received, "POST /form HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
                               "Content-Length:     9\r\nHost: server\r\n\r\na=1&b=x+y");
    EXPECT_TRUE(os.files.empty());
    EXPECT_TRUE(os.librariesLoaded.empty());
    EXPECT_EQ(counter, 5);
}

TEST_F(Download, PostTooLongForTheBufferIsRefusedBeforeConnecting) {
    std::string form(20000, '.');
    EXPECT_EQ(download(*client, request("http://server/form", -1, form.c_str())), kStatusUrlRefused);
    // The length is checked before the socket is opened, so the refusal leaves no half-sent form
    // on a server.
    EXPECT_TRUE(net.finishedPeers.empty());
}

TEST_F(Download, PartlySentRequestGoesOnWhereItStopped) {
    FakePeer& p = serve(kOkHead + "x");
    // The first send takes only ten bytes, "GET /dir/f", and then reports that it would block. The
    // rest must follow at the next write event, with no byte lost or sent twice.
    p.sendWouldBlockOnce = 10;
    EXPECT_EQ(download(*client, request("http://server/dir/f")), kStatusClosedOk);
    EXPECT_EQ(peer().received, "GET /dir/f HTTP/1.0\r\nAccept: */*\r\nHost: server\r\n\r\n");
}

TEST_F(Download, TimeStampOnTheSocketPathEvenWhenItFailed) {
    serve("HTTP/1.0 404 Not Found\r\n\r\n");
    DownloadRequest r = request("http://server/f");
    r.dosDate = 0x5A21;
    r.dosTime = 0x6000;
    download(*client, r);
    // The failed download also leaves a file, the server's error answer, and that file gets the
    // requested stamp exactly once.
    ASSERT_EQ(net.stamps.size(), 1u);
    EXPECT_EQ(net.stamps[0], std::make_pair(uint16_t(0x5A21), uint16_t(0x6000)));
    serve(kOkHead);
    download(*client, request("http://server/f"));   // no date: no stamp
    EXPECT_EQ(net.stamps.size(), 1u);
}

TEST_F(Download, EventsLeftFromTheLastConnectionDoNotReachTheNextCall) {
    // The 404 fills the buffer and ends the wait at an FD_READ while more
    // events of that connection are still queued.
    serve("HTTP/1.0 404 Not Found\r\n\r\n" + std::string(40000, 'e'));
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusServerError);
    // The same client and network are used again on purpose. A read or close event left from the
    // first socket would otherwise be taken for one of the new connection and end or disturb its
    // wait.
    serve(kOkHead + "second");
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusClosedOk);
    EXPECT_EQ(os.fileText(kOutput), "second");
}

TEST_F(Download, OtherMessagesAreIgnored) {
    // The 7 is only a marker. A close event normally ends a transfer, so an unchanged status
    // proves that the message number is checked before the event is looked at.
    client->transfer.status = 7;
    EXPECT_EQ(handleSocketEvent(*client, 1026, 0, kEventClose), 0);
    EXPECT_EQ(client->transfer.status, 7);
}

TEST_F(Download, FailedStartOfWinSockRepeatsDiscoveryNextTime) {
    // 10091 is the WinSock error for a network system that is not ready.
    net.startResult = 10091;
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusUnresolved);
    // The flag must stay false after the failed start. Otherwise the next call would skip
    // discovery and miss the proxy that is configured below, and port 3128 would not be reached.
    EXPECT_FALSE(client->transfer.initialised);
    EXPECT_FALSE(os.fileExists(kOutput));
    net.startResult = 0;
    useLorvaneProxy("proxy:3128");
    serve(kOkHead);
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusClosedOk);
    EXPECT_EQ(peer().port, 3128);
}

TEST_F(Download, CleanupBeforeAnyDownloadReportsWinSockNotStarted) {
    // An empty request is the clean-up call. With WinSock not yet started it returns -1 and must
    // not start it on the way.
    EXPECT_EQ(download(*client, DownloadRequest{}), -1);
    EXPECT_FALSE(client->transfer.initialised);
}

TEST_F(Download, DiagnosticTextStaysWithinItsContract) {
    // The largest proxy report, a long library text and a long status line.
    std::string host(255, 'p');
    os.setRegistry(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                   "ProxyServer", host + ":1");
    os.setRegistry(RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                   "ProxyOverride", std::string(1200, 'b'));
    os.registryNumbers["HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings|ProxyEnable"] = 1;
    net.installLibrary(os);
    net.internet.openUrlFails = true;
    net.internet.responseText = std::string(600, 't');
    net.hosts[host] = FakeNetOs::address(127, 0, 0, 21);
    serve("HTTP/1.0 500 " + std::string(600, 'e') + "\r\n\r\n");
    memset(text, '#', sizeof text);
    download(*client, request("http://server/f", 0, nullptr));
    size_t length = strlen(text);
    EXPECT_LT(length, kDiagnosticCapacity);
    EXPECT_EQ(text[kDiagnosticCapacity], '#');
    EXPECT_NE(std::string(text).find("ServerError=500 eee"), std::string::npos);
}

}  // namespace

// A port in the URL is the server's, on every route: the connection (unless
// a proxy takes it), the Host line, the proxy's request line and the SOCKS4
// request all name it; the library gets the URL with it.
TEST_F(Download, UrlWithAPortIsFetchedFromThatPort) {
    struct Case {
        const char* name;
        const char* proxy;            // Lorvane ProxyServer; null: none
        const char* bypass;           // Internet Explorer's override list
        uint32_t address;
        uint16_t port;
        std::string sent;
    };
    const uint32_t server = FakeNetOs::address(127, 0, 0, 20);
    const std::string direct = "GET /redist.exe HTTP/1.0\r\nAccept: */*\r\nHost: server:8080\r\n\r\n";
    const Case cases[] = {
        {"direct", nullptr, nullptr, server, 8080, direct},
        {"HTTP proxy", "proxy:3128", nullptr, FakeNetOs::address(127, 0, 0, 21), 3128,
         "GET http://server:8080/redist.exe HTTP/1.0\r\nAccept: */*\r\nHost: server:8080\r\n\r\n"},
        {"SOCKS", "socks=socks:1080", nullptr, FakeNetOs::address(127, 0, 0, 22), 1080,
         std::string("\x04\x01\x1f\x90\x7f\x00\x00\x14\x00", 9) + direct},
        {"bypassed", "proxy:3128", "server", server, 8080, direct},
    };
    for (const Case& c : cases) {
        FakeOs freshOs;
        FakeNetOs freshNet;
        DownloadClient fresh(freshOs, freshNet);
        freshNet.windowProcedure = [&](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(fresh, m, w, l); };
        freshNet.hosts = net.hosts;
        if (c.bypass) {
            const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
            freshOs.setRegistry(RegistryRoot::CurrentUser, key, "ProxyServer", c.proxy);
            freshOs.setRegistry(RegistryRoot::CurrentUser, key, "ProxyOverride", c.bypass);
            freshOs.registryNumbers[std::string("HKCU\\") + key + "|ProxyEnable"] = 1;
        } else if (c.proxy) {
            freshOs.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
            freshOs.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", c.proxy);
        }
        FakePeer p;
        p.response = kOkHead + "x";
        if (std::string(c.name) == "SOCKS") p.socksReply = std::string("\0\x5a\0\0\0\0\0\0", 8);
        freshNet.peers.push_back(p);
        EXPECT_EQ(download(fresh, request("http://server:8080/redist.exe")), kStatusClosedOk) << c.name;
        ASSERT_EQ(freshNet.finishedPeers.size(), 1u) << c.name;
        const FakePeer& done = freshNet.finishedPeers[0];
        EXPECT_EQ(done.address, c.address) << c.name;
        EXPECT_EQ(done.port, c.port) << c.name;
        EXPECT_EQ(done.received, c.sent) << c.name;
    }

    net.installLibrary(os);
    net.internet.body = "L";
    EXPECT_EQ(download(*client, request("http://u:p@server:8080/redist.exe")), kStatusNone);
    ASSERT_EQ(net.internet.urls.size(), 1u);
    EXPECT_EQ(net.internet.urls[0], "http://server:8080/redist.exe");
    EXPECT_EQ(net.internet.headers[0], "Authorization: Basic dTpw\r\nAccept: */*\r\n");
}

TEST_F(Download, UrlWithAPortNoServerCanHaveIsRefused) {
    // Port 0 is not usable, 65536 is one more than 16 bits can hold and would wrap to 0, and "80x"
    // is not a number although it starts with digits.
    for (const char* url : {"http://server:0/f", "http://server:65536/f", "http://server:80x/f"}) {
        EXPECT_EQ(download(*client, request(url)), kStatusUrlRefused) << url;
        EXPECT_TRUE(net.finishedPeers.empty()) << url;
    }
}

// A cancel that comes just as a wait ends on the connection or the SOCKS
// reply returns the cancel's status (0), never the transient 1.
TEST_F(Download, CancelRightAfterTheConnectionReturnsTheCancelStatus) {
    // On the SOCKS route the connect event ends the first wait and the first read event, the
    // proxy's reply, ends the second, so the two rounds cancel at the end of one wait each.
    for (uint32_t at : {uint32_t(kEventConnect), uint32_t(kEventRead)}) {
        FakeOs freshOs;
        FakeNetOs freshNet;
        DownloadClient fresh(freshOs, freshNet);
        freshNet.windowProcedure = [&](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(fresh, m, w, l); };
        freshNet.hosts = net.hosts;
        freshOs.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
        freshOs.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", "socks=socks:1080");
        FakePeer p;
        // The peer would answer in full, so without the cancel the call would end in
        // kStatusClosedOk.
        p.response = kOkHead + "x";
        p.socksReply = std::string("\0\x5a\0\0\0\0\0\0", 8);
        freshNet.peers.push_back(p);
        // The flag is shared with the round before, which left it at 1; without the reset the
        // second download would be cancelled from the start.
        cancel = 0;
        freshNet.onEvent = [&](uint32_t event, size_t) {
            if (event == at) cancel = 1;
        };
        EXPECT_EQ(download(fresh, request("http://server/f", 100)), kStatusNone) << at;
    }
}
