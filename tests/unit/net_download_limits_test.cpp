// What a server may send and how long the client waits for it: the same
// answers over the socket engine and the internet library give the same
// result, a failed body leaves no file, and every wait ends at a deadline.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_net_os/download_fixture.h"
#include "net/body_limit.h"
#include "net/response_scan.h"
#include "net/worker_call.h"

using namespace vexa;
using namespace vexa::net;
using vexa::test::Download;
using vexa::test::FakeNetOs;
using vexa::test::FakeOs;
using vexa::test::FakePeer;
using vexa::test::kOutput;

namespace {

enum class Path { Sockets, Library };
const char* nameOf(Path path) { return path == Path::Sockets ? "sockets" : "library"; }

// One client over a fresh platform, on either path.
struct Bench {
    FakeOs os;
    FakeNetOs net;
    std::unique_ptr<DownloadClient> client = std::make_unique<DownloadClient>(os, net);
    int32_t cancel = 0;
    int32_t counter = 0;
    char text[2048] = {};

    explicit Bench(Path path, const char* deadline = "1000") {
        net.system = &os;
        net.windowProcedure = [this](uint32_t m, uintptr_t w, intptr_t l) { handleSocketEvent(*client, m, w, l); };
        net.hosts["server"] = FakeNetOs::address(127, 0, 0, 20);
        net.hosts["socks"] = FakeNetOs::address(127, 0, 0, 22);
        if (deadline) os.environment["vexa_test_net_deadline_ms"] = deadline;
        if (path == Path::Library) net.installLibrary(os);
    }

    // The answer on both paths: head and body for the socket engine, the
    // declared length and body for the library.
    FakePeer& answer(const std::string& body, long long declared) {
        std::string head = "HTTP/1.0 200 OK\r\n";
        if (declared >= 0) head += "Content-Length: " + std::to_string(declared) + "\r\n";
        net.internet.body = body;
        net.internet.contentLength = declared;
        FakePeer peer;
        peer.response = head + "\r\n" + body;
        net.peers.push_back(peer);
        return net.peers.back();
    }

    int32_t get(int32_t size) {
        DownloadRequest r;
        r.cancelFlag = &cancel;
        r.url = "http://server/f";
        r.target = kOutput;
        r.notifyWindow = reinterpret_cast<WindowHandle>(0x77);
        r.progressCounter = &counter;
        r.expectedSize = size;
        r.progressUnits = size;
        r.diagnosticText = text;
        return download(*client, r);
    }
};

bool succeeded(int32_t status) { return status == kStatusNone || status == kStatusClosedOk; }

TEST(ContentLength, IsFoundInTheHeaderLines) {
    struct Case {
        const char* head;
        uint32_t length;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n\r\n", 1234},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\n", 2147483647},
        {"HTTP/1.0 200 OK\nserver: x\ncontent-length:7\n\n", 7},
        {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH \t: 0\r\n\r\n", 0},
        {"HTTP/1.0 200 OK\r\nX-Content-Length: 5\r\n\r\n", kNoContentLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: 42 \r\n\r\n", 42},
        {"HTTP/1.0 200 OK\r\nContent-Length: 9\r\ncontent-length: 9\r\n\r\n", 9},
        // Digits only, and two fields that disagree say nothing.
        {"HTTP/1.0 200 OK\r\nContent-Length: none\r\n\r\n", kBadContentLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0x1000\r\n\r\n", kBadContentLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: 4a096\r\n\r\n", kBadContentLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: +5\r\n\r\n", kBadContentLength},
        // A list of one value, as a proxy joins repeated fields, is that value.
        {"HTTP/1.0 200 OK\r\nContent-Length: 5, 5\r\n\r\n", 5},
        {"HTTP/1.0 200 OK\r\nContent-Length: 6,6 ,6\r\n\r\n", 6},
        {"HTTP/1.0 200 OK\r\nContent-Length: 6, 7\r\n\r\n", kBadContentLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: 6,\r\n\r\n", kBadContentLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: 6, 6\r\nContent-Length: 7\r\n\r\n", kBadContentLength},
        {"HTTP/1.0 200 OK\r\nContent-Length:\r\n\r\n", kBadContentLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\nContent-Length: 40\r\n\r\n", kBadContentLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\nContent-Length: x\r\n\r\n", kBadContentLength},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 0x80000000u},
        {"HTTP/1.0 200 OK\r\n\r\n", kNoContentLength},
    };
    for (const Case& c : cases) {
        std::string head = c.head;
        ResponseStart start = examineResponse(head.data(), head.size());
        EXPECT_EQ(findContentLength(head.data(), start.codeStart, start.bodyStart), c.length) << head;
    }
}

TEST(BodyLimitRule, SizeAndMargin) {
    EXPECT_EQ(bodyLimitFor(0).allowed, kBodyCeiling);
    EXPECT_EQ(bodyLimitFor(-1).allowed, kBodyCeiling);
    EXPECT_EQ(bodyLimitFor(1000).allowed, 1000 + kUnannouncedBodyMargin);
    EXPECT_EQ(bodyLimitFor(4000000).allowed, 5000000);
    EXPECT_EQ(bodyLimitFor(0x7FFFFFF0).allowed, kBodyCeiling);
}

// The same answer over both paths, with the file it leaves.
TEST(BodyLimits, SameAnswerSameResultOnBothPaths) {
    struct Case {
        const char* name;
        size_t bodySize;
        long long declared;      // -1: no Content-Length
        int32_t size;            // expectedSize
        int32_t status;          // 0 or 4 for success, else the failure
        size_t stored;           // bytes in the file; npos: deleted
        const char* line;
    };
    const size_t deleted = std::string::npos;
    const Case cases[] = {
        {"declared and whole", 70000, 70000, 70000, kStatusClosedOk, 70000, ""},
        {"declared, cut short", 600, 1000, 1000, kStatusBodyCut, deleted, "BodyLength=short\r\n"},
        {"declared, more follows", 15, 10, 10, kStatusClosedOk, 10, ""},
        {"declared empty", 0, 0, 0, kStatusClosedOk, 0, ""},
        // The configured size only shares out progress when the server declares a length.
        {"declared beyond the size", 100000, 100000, 100, kStatusClosedOk, 100000, ""},
        {"declared beyond any size", 100, 3000000000LL, 100, kStatusBodyTooLong, deleted, "BodyLength=long\r\n"},
        {"undeclared within the margin", 1000 + 65536, -1, 1000, kStatusClosedOk, 1000 + 65536, ""},
        {"undeclared beyond the margin", 1000 + 65537, -1, 1000, kStatusBodyTooLong, deleted, "BodyLength=long\r\n"},
        {"undeclared, no size", 300000, -1, 0, kStatusClosedOk, 300000, ""},
    };
    for (const Case& c : cases) {
        for (Path path : {Path::Sockets, Path::Library}) {
            Bench bench(path);
            std::string body(c.bodySize, 'b');
            bench.answer(body, c.declared);
            int32_t status = bench.get(c.size);
            if (c.status == kStatusClosedOk)
                EXPECT_TRUE(succeeded(status)) << c.name << ", " << nameOf(path) << ": " << status;
            else
                EXPECT_EQ(status, c.status) << c.name << ", " << nameOf(path);
            if (c.stored == deleted)
                EXPECT_FALSE(bench.os.fileExists(kOutput)) << c.name << ", " << nameOf(path);
            else
                EXPECT_EQ(bench.os.fileText(kOutput), body.substr(0, c.stored)) << c.name << ", " << nameOf(path);
            EXPECT_STREQ(bench.text, c.line) << c.name << ", " << nameOf(path);
            EXPECT_EQ(path == Path::Library, bench.net.finishedPeers.empty()) << c.name;
        }
    }
}

// The audit's case: 2.5 MiB that is still queued when FD_CLOSE arrives are
// all read before the result is decided.
TEST(BodyLimits, EverythingQueuedAtTheCloseIsRead) {
    const size_t size = 2621440;
    for (long long declared : {(long long)size, -1LL}) {
        Bench bench(Path::Sockets);
        std::string body(size, 'q');
        for (size_t i = 0; i < size; i += 4093) body[i] = char('a' + i % 26);
        FakePeer& peer = bench.answer(body, declared);
        peer.readEventsBeforeClose = 1;
        EXPECT_EQ(bench.get(int32_t(size)), kStatusClosedOk) << declared;
        EXPECT_EQ(bench.os.fileText(kOutput), body) << declared;
        EXPECT_EQ(bench.counter, int32_t(size));
    }
}

// The declared body ends the transfer when it is complete, whatever the
// server does afterwards: an endless stream behind it is never taken.
TEST(BodyLimits, EndlessDataAfterTheDeclaredBodyIsNotTaken) {
    Bench bench(Path::Sockets);
    FakePeer& peer = bench.answer(std::string(50000, 'd'), 50000);
    peer.sendForever = true;
    peer.chunk = 8192;
    EXPECT_EQ(bench.get(50000), kStatusClosedOk);
    EXPECT_EQ(bench.os.fileText(kOutput), std::string(50000, 'd'));
}

TEST(BodyLimits, EndlessBodyWithoutALengthStopsAtTheMargin) {
    for (Path path : {Path::Sockets, Path::Library}) {
        Bench bench(path);
        FakePeer& peer = bench.answer("", -1);
        peer.sendForever = true;
        peer.chunk = 8192;
        bench.net.internet.body = std::string(4 * 1024 * 1024, 'e');
        EXPECT_EQ(bench.get(100000), kStatusBodyTooLong) << nameOf(path);
        EXPECT_FALSE(bench.os.fileExists(kOutput)) << nameOf(path);
        EXPECT_FALSE(bench.net.stalled) << nameOf(path);
    }
}

TEST(BodyLimits, EveryWriteIsChecked) {
    for (Path path : {Path::Sockets, Path::Library}) {
        for (int64_t space : {int64_t(0), int64_t(40000)}) {
            Bench bench(path);
            bench.os.diskSpace = space;
            bench.answer(std::string(2 * 1024 * 1024, 'w'), -1);
            EXPECT_EQ(bench.get(2 * 1024 * 1024), kStatusWriteFailed) << nameOf(path) << " " << space;
            EXPECT_FALSE(bench.os.fileExists(kOutput)) << nameOf(path) << " " << space;
            EXPECT_STREQ(bench.text, "WriteError=1\r\n") << nameOf(path);
        }
    }
}

// Every wait of the socket engine ends at its deadline, with the line that
// says which, and nothing is left open.
TEST(Deadlines, SocketWaitsEndAtTheirDeadline) {
    struct Case {
        const char* name;
        bool socks;
        void (*script)(FakePeer&);
        const char* line;
    };
    const Case cases[] = {
        {"connect never completes", false, [](FakePeer& p) { p.neverConnects = true; }, "Timeout=connect\r\n"},
        {"server never answers", false, [](FakePeer& p) { p.silent = true; }, "Timeout=receive\r\n"},
        {"SOCKS server never answers", true, [](FakePeer& p) { p.silent = true; }, "Timeout=receive\r\n"},
        {"server stops mid-body", false, [](FakePeer& p) { p.closeAfterResponse = false; }, "Timeout=receive\r\n"},
    };
    for (const Case& c : cases) {
        Bench bench(Path::Sockets);
        if (c.socks) {
            bench.os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
            bench.os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", "socks=socks:1080");
        }
        FakePeer& peer = bench.answer(std::string(5000, 'm'), 10000);
        c.script(peer);
        EXPECT_EQ(bench.get(10000), kStatusTimedOut) << c.name;
        EXPECT_STREQ(bench.text, c.line) << c.name;
        EXPECT_GE(bench.net.ticks, 1000u) << c.name;
        EXPECT_LT(bench.net.ticks, 1100u) << c.name;
        EXPECT_FALSE(bench.os.fileExists(kOutput) && !bench.os.fileText(kOutput).empty()) << c.name;
        ASSERT_EQ(bench.net.finishedPeers.size(), 1u) << c.name;
        EXPECT_TRUE(bench.net.finishedPeers[0].closed) << c.name;
        EXPECT_LT(bench.counter, 10000) << c.name;
    }
}

// A name that never resolves (the system's lookup does not return) ends at
// the connect deadline, for the server and for the target of a SOCKS proxy;
// the window answers meanwhile, and later lookups no longer use the worker.
TEST(Deadlines, NameLookupThatNeverEndsIsGivenUp) {
    for (bool socks : {false, true}) {
        Bench bench(Path::Sockets);
        if (socks) {
            bench.os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
            bench.os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", "socks=127.0.0.22:1080");
            bench.answer("", -1).socksReply = std::string("\0\x5a\0\0\0\0\0\0", 8);
        }
        bench.net.workersHang = true;
        int dispatched = 0;
        bench.net.windowProcedure = [&](uint32_t m, uintptr_t w, intptr_t l) {
            if (m == 1026) ++dispatched;
            handleSocketEvent(*bench.client, m, w, l);
        };
        bench.net.postMessage(1026, 0);
        EXPECT_EQ(bench.get(0), kStatusTimedOut) << socks;
        EXPECT_STREQ(bench.text, "Timeout=connect\r\n") << socks;
        EXPECT_GE(bench.net.ticks, 1000u) << socks;
        EXPECT_LT(bench.net.ticks, 1100u) << socks;
        EXPECT_EQ(dispatched, 1) << socks;
        EXPECT_TRUE(bench.client->transfer.lookupGivenUp) << socks;
        EXPECT_EQ(bench.net.finishedPeers.size(), socks ? 1u : 0u) << socks;
    }
}

// The silence deadline counts from the last byte, not from the start (at
// about twice the low-speed limit's rate, which this link stays above).
TEST(Deadlines, EachArrivalRestartsTheSilenceDeadline) {
    Bench bench(Path::Sockets);
    FakePeer& peer = bench.answer(std::string(80 * 1024, 's'), -1);
    peer.chunk = 2048;
    bench.net.onEvent = [&](uint32_t, size_t) { bench.net.ticks += 900; };
    EXPECT_EQ(bench.get(0), kStatusClosedOk);
    EXPECT_GT(bench.net.ticks, 30000u);
    EXPECT_EQ(bench.os.fileText(kOutput).size(), 80u * 1024);
}

// The variable only ever shortens the deadlines: without it, or with a
// longer value, a silent server ends the wait after a minute.
TEST(Deadlines, TheTestVariableNeverLengthensThem) {
    for (const char* value : {static_cast<const char*>(nullptr), "600000", "0", "junk"}) {
        Bench bench(Path::Sockets, value);
        bench.answer("", -1).silent = true;
        EXPECT_EQ(bench.get(0), kStatusTimedOut) << (value ? value : "unset");
        EXPECT_GE(bench.net.ticks, kSilenceDeadlineMilliseconds);
        EXPECT_LT(bench.net.ticks, kSilenceDeadlineMilliseconds + 100);
    }
}

// The library gets the connect deadline as its connect time-out, and send
// and receive time-outs that outlast the silence deadline, so that a stalled
// call is given up the same way on every system (see below).
TEST(Deadlines, LibraryTimeOutsOutlastTheSilenceDeadline) {
    Bench bench(Path::Library);
    bench.answer("x", -1);
    EXPECT_TRUE(succeeded(bench.get(0)));
    auto options = bench.net.internet.options;
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0], std::make_pair(2u, std::string("\xe8\x03\0\0", 4)));
    EXPECT_EQ(options[1], std::make_pair(5u, std::string("\xd0\x07\0\0", 4)));
    EXPECT_EQ(options[2], std::make_pair(6u, std::string("\xd0\x07\0\0", 4)));
}

// Where the library's own time-outs do not end a call (Wine ignores them for
// a session), the silence deadline gives the call up, on the worker thread
// that keeps the window answering meanwhile; the library is not used again.
TEST(Deadlines, HangingLibraryCallsAreGivenUp) {
    for (bool duringRead : {false, true}) {
        Bench bench(Path::Library);
        bench.answer(std::string(30000, 'h'), 90000);
        bench.net.internet.onRead = [&](size_t) { bench.net.workersHang = true; };
        bench.net.workersHang = !duringRead;
        int dispatched = 0;
        bench.net.windowProcedure = [&](uint32_t, uintptr_t, intptr_t) { ++dispatched; };
        bench.net.onEvent = nullptr;
        bench.net.postMessage(1026, 0);
        EXPECT_EQ(bench.get(90000), kStatusTimedOut) << duringRead;
        EXPECT_STREQ(bench.text, "Timeout=receive\r\n") << duringRead;
        EXPECT_GE(bench.net.ticks, 1000u);
        EXPECT_LT(bench.net.ticks, 1100u);
        EXPECT_EQ(dispatched, 1) << duringRead;            // the window answered during the wait
        EXPECT_FALSE(bench.os.fileExists(kOutput) && !bench.os.fileText(kOutput).empty()) << duringRead;
        EXPECT_FALSE(bench.client->transfer.internetHandle) << duringRead;
        EXPECT_TRUE(bench.net.finishedPeers.empty()) << duringRead;   // no second wait on the socket engine
    }
}

// A cancel during a hanging call gives it up at once, as a cancel.
TEST(Deadlines, CancelGivesUpAHangingLibraryCall) {
    Bench bench(Path::Library);
    bench.answer("x", -1);
    bench.net.workersHang = true;
    bench.net.windowProcedure = [&](uint32_t, uintptr_t, intptr_t) { bench.cancel = 1; };
    bench.net.postMessage(1026, 0);
    EXPECT_EQ(bench.get(0), kStatusNone);
    EXPECT_LT(bench.net.ticks, 100u);
    EXPECT_EQ(bench.counter, 0);
}

// The window's messages are dispatched after every library call, also when
// each one ends at once, so that a fast download never starves the window.
TEST(Deadlines, WindowAnswersBetweenQuickLibraryReads) {
    Bench bench(Path::Library);
    bench.answer(std::string(200000, 'q'), -1);
    bench.net.internet.chunk = 10000;
    int dispatched = 0;
    bench.net.windowProcedure = [&](uint32_t, uintptr_t, intptr_t) { ++dispatched; };
    bench.net.internet.onRead = [&](size_t) { bench.net.postMessage(1026, 0); };
    EXPECT_TRUE(succeeded(bench.get(200000)));
    EXPECT_GE(dispatched, 20);
}

// A read that fails for another reason is a failure too, no longer a success
// with what had arrived.
TEST(Deadlines, LibraryReadFailureIsAFailure) {
    for (long long declared : {90000LL, -1LL}) {
        Bench bench(Path::Library);
        bench.answer(std::string(30000, 'f'), declared);
        bench.net.internet.readFailsAtEnd = true;   // the connection was aborted
        EXPECT_EQ(bench.get(90000), declared < 0 ? kStatusReceiveFailed : kStatusBodyCut) << declared;
        EXPECT_FALSE(bench.os.fileExists(kOutput)) << declared;
    }
}

// An answer that does not say clearly where its body ends is refused, by
// one rule on both paths: a Content-Length that is not a number, or two that
// disagree (the library's own number would take 0x1000 as 0, 4a096 as 4 and
// the first of two).
TEST(ContentLength, AnswerWithAnInvalidOrConflictingLengthIsRefused) {
    for (const char* fields : {"Content-Length: 0x1000\r\n", "Content-Length: 4a096\r\n",
                               "Content-Length: 5\r\nContent-Length: 50\r\n"}) {
        for (Path path : {Path::Sockets, Path::Library}) {
            Bench bench(path);
            FakePeer peer;
            peer.response = std::string("HTTP/1.0 200 OK\r\n") + fields + "\r\n" + std::string(4096, 'c');
            bench.net.peers.push_back(peer);
            bench.net.internet.headerLines = fields;
            bench.net.internet.body = std::string(4096, 'c');
            EXPECT_EQ(bench.get(4096), kStatusBadLength) << fields << nameOf(path);
            EXPECT_STREQ(bench.text, "BodyLength=invalid\r\n") << fields << nameOf(path);
            EXPECT_FALSE(bench.os.fileExists(kOutput)) << fields << nameOf(path);
            EXPECT_EQ(path == Path::Library, bench.net.finishedPeers.empty()) << fields;
        }
    }
}

// A complete answer on a connection that the server keeps open ends the
// download at once: its header is read at the empty line, and its body once
// the declared length has arrived, however the bytes are cut into reads.
TEST(HeldConnection, CompleteAnswerEndsAtOnce) {
    for (size_t bodySize : {size_t(0), size_t(5000), size_t(100000)}) {
        for (size_t chunk : {size_t(7), size_t(30720)}) {
            Bench bench(Path::Sockets);
            std::string body(bodySize, 'k');
            FakePeer& peer = bench.answer(body, static_cast<long long>(bodySize));
            peer.closeAfterResponse = false;
            peer.chunk = chunk;
            EXPECT_EQ(bench.get(int32_t(bodySize)), kStatusClosedOk) << bodySize << "/" << chunk;
            EXPECT_EQ(bench.os.fileText(kOutput), body) << bodySize << "/" << chunk;
            EXPECT_LT(bench.net.ticks, 100u) << bodySize << "/" << chunk;
            EXPECT_STREQ(bench.text, "") << bodySize << "/" << chunk;
        }
    }
}

// A server that trickles a few bytes just often enough to beat the silence
// deadline is ended at the end of the first stretch below the low-speed
// limit (shortened to the test deadline of 1,000 ms here). The library path
// needs none: its reads wait for a full block within the silence deadline.
TEST(LowSpeed, TricklingServerEndsAtTheLimit) {
    Bench bench(Path::Sockets);
    FakePeer& peer = bench.answer(std::string(100000, 't'), 100000);
    peer.chunk = 10;
    bench.net.onEvent = [&](uint32_t, size_t) { bench.net.ticks += 300; };
    EXPECT_EQ(bench.get(100000), kStatusTooSlow);
    EXPECT_STREQ(bench.text, "Timeout=slow\r\n");
    EXPECT_GE(bench.net.ticks, 1000u);
    EXPECT_LT(bench.net.ticks, 1700u);   // the first stretch, from the connection
    EXPECT_FALSE(bench.os.fileExists(kOutput) && !bench.os.fileText(kOutput).empty());
}

// At twice the limit's rate the download goes on, however long it takes.
TEST(LowSpeed, SlowTransferAboveTheLimitGoesOn) {
    Bench bench(Path::Sockets);
    FakePeer& peer = bench.answer(std::string(40000, 's'), 40000);
    peer.chunk = 800;
    bench.net.onEvent = [&](uint32_t, size_t) { bench.net.ticks += 350; };
    EXPECT_EQ(bench.get(40000), kStatusClosedOk);
    EXPECT_GT(bench.net.ticks, 15000u);
    EXPECT_EQ(bench.os.fileText(kOutput).size(), 40000u);
}

// A SOCKS4 server that refuses the connection (reply codes 91 to 93) ends
// the download at once, with the code in the diagnostic text.
TEST(Socks, RefusalEndsAtOnceNamingTheCode) {
    for (int code : {91, 92, 93}) {
        Bench bench(Path::Sockets);
        bench.os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
        bench.os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", "socks=socks:1080");
        FakePeer& peer = bench.answer("", -1);
        peer.socksReply = std::string("\0", 1) + char(code) + std::string(6, '\0');
        peer.response = "";
        peer.closeAfterResponse = false;
        EXPECT_EQ(bench.get(0), kStatusSocksRefused) << code;
        EXPECT_EQ(std::string(bench.text), "SocksRefused=" + std::to_string(code) + "\r\n");
        EXPECT_LT(bench.net.ticks, 100u) << code;
        ASSERT_EQ(bench.net.finishedPeers.size(), 1u) << code;
        EXPECT_EQ(bench.net.finishedPeers[0].received.size(), 9u) << code;   // no HTTP request followed
    }
}

// In a quiet run a proxy that asks the library for a password gets no
// dialog: the library path fails with a line, and the socket engine tries
// with the configured proxy credentials.
TEST(ProxyAuthentication, QuietRunShowsNoLibraryDialog) {
    Bench bench(Path::Library);
    bench.os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyEnable", "", "1");
    bench.os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyServer", "", "socks:1080");
    bench.os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyUsername", "", "puser");
    bench.os.setRegistry(RegistryRoot::ClassesRoot, "Lorvane\\ProxyPassword", "", "secret");
    bench.net.internet.statusCodes = {407, 200};
    bench.answer("body", 4);
    DownloadRequest r;
    r.cancelFlag = &bench.cancel;
    r.url = "http://server/f";
    r.target = kOutput;
    r.notifyWindow = reinterpret_cast<WindowHandle>(0x77);
    r.progressCounter = &bench.counter;
    r.diagnosticText = bench.text;
    r.quiet = true;
    EXPECT_EQ(download(*bench.client, r), kStatusClosedOk);
    EXPECT_EQ(bench.net.internet.errorDialogs, 0);
    EXPECT_EQ(bench.net.internet.urls.size(), 1u);
    EXPECT_STREQ(bench.text, "ProxyAuth=407\r\n");
    EXPECT_EQ(bench.os.fileText(kOutput), "body");
    ASSERT_EQ(bench.net.finishedPeers.size(), 1u);
    EXPECT_NE(bench.net.finishedPeers[0].received.find("Proxy-Authorization: Basic cHVzZXI6c2VjcmV0\r\n"),
              std::string::npos);
}

}  // namespace

namespace {

// The worker's rule of busy and done (net_os.h): a call that was given up
// still runs, so the worker takes no other; the next call runs on the
// caller's thread instead of waiting behind it.
TEST(WorkerCall, AGivenUpCallKeepsTheWorkerBusy) {
    vexa::test::FakeOs os;
    vexa::test::FakeNetOs net;
    auto client = std::make_unique<DownloadClient>(os, net);
    net.workerFates = {vexa::test::FakeNetOs::WorkerFate::Stalls};
    auto mark = [](void* ran) { *static_cast<bool*>(ran) = true; };
    bool first = false, second = false;
    EXPECT_FALSE(runOnWorker(*client, mark, &first, 100));
    EXPECT_FALSE(first);
    EXPECT_TRUE(runOnWorker(*client, mark, &second, 100));
    EXPECT_TRUE(second);
    EXPECT_EQ(net.workersStarted, 1);
}

}  // namespace
