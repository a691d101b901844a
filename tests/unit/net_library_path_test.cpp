// The download call through the system internet library: binding, the 407
// retry, the fallback to the socket engine and the cleanup call.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "fake_net_os/download_fixture.h"

using namespace vexa;
using namespace vexa::net;
using vexa::test::Download;
using vexa::test::FakeNetOs;
using vexa::test::FakeOs;
using vexa::test::kOkHead;
using vexa::test::kOutput;

namespace {

TEST_F(Download, LibraryFetchesTheFileWithCredentialsAsHeader) {
    net.installLibrary(os);
    net.internet.body = std::string(70000, 'L');
    useLorvaneProxy("0", "puser");
    EXPECT_EQ(download(*client, request("http://user:pw@server/f", 70000)), kStatusNone);
    EXPECT_EQ(os.fileText(kOutput).size(), 70000u);
    EXPECT_EQ(counter, 70000);
    ASSERT_EQ(net.internet.urls.size(), 1u);
    EXPECT_EQ(net.internet.urls[0], "http://server/f");
    EXPECT_EQ(net.internet.headers[0], "Authorization: Basic dXNlcjpwdw==\r\nAccept: */*\r\n");
    // The deadlines first: the library's connect, send and receive time-outs.
    ASSERT_EQ(net.internet.options.size(), 5u);
    EXPECT_EQ(net.internet.options[0], std::make_pair(2u, std::string("\x30\x75\0\0", 4)));
    EXPECT_EQ(net.internet.options[1], std::make_pair(5u, std::string("\xc0\xd4\x01\0", 4)));
    EXPECT_EQ(net.internet.options[2], std::make_pair(6u, std::string("\xc0\xd4\x01\0", 4)));
    EXPECT_EQ(net.internet.options[3], std::make_pair(43u, std::string("puser\0", 6)));
    EXPECT_EQ(net.internet.options[4], std::make_pair(44u, std::string("secret\0", 7)));
    EXPECT_TRUE(net.finishedPeers.empty());
    EXPECT_EQ(os.librariesLoaded, std::vector<std::string>{"WININET.DLL"});
}

// Only a 2xx answer is the file. Any other final status (a redirect the
// library did not follow, an interim answer) fails the library attempt, and
// the socket engine, given the same answer, refuses it too.
TEST_F(Download, LibraryTakesOnly2xxAsTheFile) {
    struct Case {
        uint32_t code;
        int32_t status;
    };
    const Case cases[] = {{204, kStatusNone}, {299, kStatusNone}, {101, kStatusServerError},
                          {199, kStatusServerError}, {302, kStatusServerError}, {304, kStatusServerError}};
    for (const Case& c : cases) {
        FakeOs freshOs;
        FakeNetOs freshNet;
        DownloadClient fresh(freshOs, freshNet);
        freshNet.windowProcedure = [&](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(fresh, m, w, l); };
        freshNet.hosts["server"] = FakeNetOs::address(127, 0, 0, 20);
        freshNet.installLibrary(freshOs);
        freshNet.internet.statusCodes = {c.code};
        freshNet.internet.body = "answer";
        test::FakePeer p;
        p.response = "HTTP/1.0 " + std::to_string(c.code) + " Status\r\n\r\nanswer";
        freshNet.peers.push_back(p);
        DownloadRequest r = request("http://server/f");
        r.dosDate = 0x5A21;
        EXPECT_EQ(download(fresh, r), c.status) << c.code;
        bool library = c.status == kStatusNone;
        EXPECT_EQ(freshNet.finishedPeers.size(), library ? 0u : 1u) << c.code;
        if (library) EXPECT_EQ(freshOs.fileText(kOutput), "answer") << c.code;
        EXPECT_EQ(freshNet.stamps.size(), library ? 0u : 1u) << c.code;   // only the socket path stamps
    }
}

TEST_F(Download, Library407ShowsTheDialogOnceAndRetriesOnce) {
    net.installLibrary(os);
    net.internet.statusCodes = {407, 200};
    net.internet.body = "ok";
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusNone);
    EXPECT_EQ(net.internet.errorDialogs, 1);
    EXPECT_EQ(net.internet.urls.size(), 2u);
    EXPECT_EQ(os.fileText(kOutput), "ok");
}

TEST_F(Download, LibraryFailureFallsBackToSocketsForTheRestOfTheProcess) {
    net.installLibrary(os);
    net.internet.statusCodes = {407, 407};
    serve(kOkHead + "socket body");
    EXPECT_EQ(download(*client, request("http://server/f", 0, nullptr)), kStatusClosedOk);
    EXPECT_EQ(net.internet.errorDialogs, 1);
    EXPECT_EQ(os.fileText(kDiagnosticFile), "socket body");
    EXPECT_STREQ(text, "ProxyServer=\r\nProxyIgnore=\r\nProxyPort=80\r\nProxyType=CERN\r\n"
                       "WinInetText=HTTP/1.1 404 Not Found\r\nWinInetError=12003\r\nWinSockError=10035\r\n");
    // Later calls go straight to the socket engine.
    serve(kOkHead + "again");
    EXPECT_EQ(download(*client, request("http://server/f", 0, nullptr)), kStatusClosedOk);
    EXPECT_EQ(net.internet.urls.size(), 2u);
    EXPECT_NE(std::string(text).find("WinInet=Not Found\r\n"), std::string::npos);
    EXPECT_EQ(download(*client, DownloadRequest{}), 0);   // no handle: libraryBound stays
    serve(kOkHead);
    download(*client, request("http://server/f"));
    EXPECT_EQ(net.internet.opens, 1);
}

TEST_F(Download, CleanupClosesTheHandleAndTheNextDownloadBindsAgain) {
    net.installLibrary(os);
    net.internet.body = "one";
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusNone);
    EXPECT_EQ(download(*client, DownloadRequest{}), 0);
    EXPECT_EQ(net.internet.closedHandles.size(), 2u);     // the request and the internet handle
    net.internet.body = "two";
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusNone);
    EXPECT_EQ(os.fileText(kOutput), "two");
    EXPECT_EQ(net.internet.opens, 2);
    // WinSock is not started again: the socket engine now fails.
    EXPECT_FALSE(net.started);
}

TEST_F(Download, LibraryWithoutEveryEntryPointIsNotUsed) {
    net.installLibrary(os);
    os.libraries["wininet.dll"].erase("InternetErrorDlg");
    serve(kOkHead + "s");
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusClosedOk);
    EXPECT_EQ(net.internet.opens, 0);
}

TEST_F(Download, CancelledLibraryReadKeepsTheRemainingUnits) {
    net.installLibrary(os);
    net.internet.body = std::string(100000, 'c');
    net.internet.chunk = 10000;
    net.internet.onRead = [&](size_t delivered) { if (delivered >= 30000) cancel = 1; };
    EXPECT_EQ(download(*client, request("http://server/f", 100000)), kStatusNone);
    EXPECT_LT(counter, 100000);
    EXPECT_LT(os.fileText(kOutput).size(), 100000u);
}

// Blocks grow from 30,720 bytes while full ones come quickly, and shrink
// again when a read is slow, so a slow link keeps the window responsive.
TEST_F(Download, LibraryBlocksGrowOnAFastLinkAndShrinkOnASlowOne) {
    struct Case {
        const char* name;
        std::vector<uint32_t> millisecondsPerRead;   // the last one repeats
        std::vector<size_t> blocks;                  // the first blocks asked for
    };
    const Case cases[] = {
        {"fast", {0}, {30720, 61440, 122880, 245760, 491520, 983040, 1966080, 3932160, 4194304, 4194304}},
        {"slow", {1000}, {30720, 30720, 30720}},
        {"fast, then slow", {0, 0, 0, 1000}, {30720, 61440, 122880, 245760, 122880, 61440, 30720, 30720}},
        {"in between", {100}, {30720, 30720, 30720}},
    };
    for (const Case& c : cases) {
        FakeOs freshOs;
        FakeNetOs freshNet;
        DownloadClient fresh(freshOs, freshNet);
        freshNet.installLibrary(freshOs);
        freshNet.internet.body = std::string(16 * 1024 * 1024, 'l');
        freshNet.internet.chunk = size_t(-1);
        std::vector<size_t> blocks;
        size_t before = 0;
        freshNet.internet.onRead = [&](size_t delivered) {
            blocks.push_back(delivered - before);
            before = delivered;
            size_t i = std::min(blocks.size(), c.millisecondsPerRead.size()) - 1;
            freshNet.ticks += c.millisecondsPerRead[i];
        };
        counter = 0;
        EXPECT_EQ(download(fresh, request("http://server/f")), kStatusNone) << c.name;
        EXPECT_EQ(freshOs.fileText(kOutput), freshNet.internet.body) << c.name;
        blocks.resize(c.blocks.size());
        EXPECT_EQ(blocks, c.blocks) << c.name;
    }
}

}  // namespace

// The library checks the certificate of an https:// URL, and what it refuses
// ends the download: the sockets speak no TLS and are not asked instead.
TEST_F(Download, LibraryChecksHttpsAndARefusalEndsWithoutTheSockets) {
    net.installLibrary(os);
    net.internet.body = "secure";
    EXPECT_EQ(download(*client, request("HTTPS://server:8443/f")), kStatusNone);
    EXPECT_EQ(os.fileText(kOutput), "secure");
    download(*client, request("http://server/f"));
    ASSERT_EQ(net.internet.openFlags.size(), 2u);
    // Secure: the certificate is checked, and redirects are the client's own.
    EXPECT_EQ(net.internet.openFlags[0], 0x04E00000u);
    EXPECT_EQ(net.internet.openFlags[1], 0x04400000u);

    struct Case {
        bool openFails;
        uint32_t code;
        const char* line;
    };
    const Case cases[] = {{true, 200, "WinInetError=12045\r\n"}, {false, 404, "WinInetError=0\r\n"}};
    for (const Case& c : cases) {
        net.internet.openUrlFails = c.openFails;
        net.internet.openUrlError = c.openFails ? 12045 : 0;
        net.internet.statusCodes = {c.code};
        net.peers.clear();
        serve(kOkHead + "plain");
        text[0] = '\0';
        EXPECT_EQ(download(*client, request("https://server/f")), kStatusSecureRefused) << c.code;
        EXPECT_STREQ(text, c.line);
        EXPECT_EQ(net.peers.size(), 1u) << c.code;     // no connection was made
    }
    // The library stays bound for the next download.
    net.internet.openUrlFails = false;
    net.internet.body = "next";
    EXPECT_EQ(download(*client, request("http://server/f")), kStatusNone);
    EXPECT_EQ(net.internet.opens, 1);
}

namespace {

// A 2xx answer that brought nothing (an HTTP/0.9 answer, which the library
// takes as a body, or one whose body it dropped) is no file where the call
// expects one; without a configured size an empty body is what was asked for.
TEST_F(Download, LibraryRefusesAnEmptyBodyWhereASizeIsConfigured) {
    struct Case {
        int32_t size;
        long long contentLength;
        int32_t status;
        const char* line;
    } cases[] = {
        {100, -1, kStatusBodyCut, "BodyLength=empty\r\n"},
        {100, 0, kStatusBodyCut, "BodyLength=empty\r\n"},
        {0, -1, kStatusNone, ""},
    };
    for (const Case& c : cases) {
        client = std::make_unique<DownloadClient>(os, net);
        net.installLibrary(os);
        net.internet.body = "";
        net.internet.contentLength = c.contentLength;
        text[0] = '\0';
        EXPECT_EQ(download(*client, request("http://server/f", c.size)), c.status) << c.size;
        EXPECT_STREQ(text, c.line);
        EXPECT_EQ(os.fileExists(kOutput), c.status >= 0);
        EXPECT_TRUE(net.finishedPeers.empty());
    }
}

// An https:// download follows its redirects itself, by the socket engine's
// rule: https:// only, at most five, the URL's credentials only to its own server.
TEST_F(Download, LibraryFollowsRedirectsOfHttpsItself) {
    struct Case {
        const char* name;
        std::deque<uint32_t> codes;
        const char* location;
        int32_t status;
        size_t opens;
        const char* line;
    } cases[] = {
        {"to a path", {302, 200}, "/other/f?x", kStatusNone, 2, ""},
        {"to another server", {301, 308, 200}, "https://mirror:8443/f", kStatusNone, 3, ""},
        {"a loop", {302, 302, 302, 302, 302, 302, 302}, "/f", kStatusRedirectRefused, 6, "Redirect=too many\r\n"},
        {"to http", {307, 200}, "http://server/f", kStatusRedirectRefused, 1, "Redirect=https to http\r\n"},
        {"without a location", {303, 200}, "", kStatusRedirectRefused, 1, "Redirect=location\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = std::make_unique<DownloadClient>(os, net);
        net.installLibrary(os);
        net.internet.urls.clear();
        net.internet.headers.clear();
        net.internet.statusCodes = c.codes;
        net.internet.headerLines = c.location[0] ? std::string("Location: ") + c.location + "\r\n" : "";
        net.internet.body = "secure";
        text[0] = '\0';
        EXPECT_EQ(download(*client, request("https://user:pw@server/f")), c.status);
        EXPECT_EQ(net.internet.urls.size(), c.opens);
        EXPECT_STREQ(text, c.line);
        EXPECT_EQ(os.fileExists(kOutput), c.status >= 0);
        EXPECT_TRUE(net.finishedPeers.empty());
    }
    // The credentials went to the first server only.
    ASSERT_EQ(net.internet.headers.size(), 1u);
    net.internet.statusCodes = {301, 200};
    net.internet.headerLines = "Location: https://mirror/f\r\n";
    download(*client, request("https://user:pw@server/f"));
    EXPECT_NE(net.internet.headers[1].find("Authorization"), std::string::npos);
    EXPECT_EQ(net.internet.headers[2], "Accept: */*\r\n");
}

}  // namespace
