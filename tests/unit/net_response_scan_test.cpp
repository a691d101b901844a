#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "net/progress.h"
#include "net/response_scan.h"

using namespace vexa::net;

namespace {

struct ResponseCase {
    std::string data;
    bool success;
    bool headerEnded;
    size_t codeStart;
    std::string body;        // data from bodyStart on
};

TEST(ResponseScan, FindsStatusCodeAndBody) {
    const ResponseCase cases[] = {
        {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody", true, true, 9, "body"},
        {"HTTP/1.0 200 OK\n\nbody", true, true, 9, "body"},
        {"HTTP/1.1 200 OK\nA: b\n\nbody", true, true, 9, "body"},
        {"HTTP/1.0 \t 204 No\r\n\r\n", true, true, 11, ""},
        {"HTTP/1.0 200 OK\r\n\r\n", true, true, 9, ""},
        {"HTTP/1.0 200 OK\r\nX: y\r\n\r", true, true, 9, ""},     // cut inside the empty line
        {"HTTP/1.0 200 OK\r\r\nbody", true, true, 9, "\nbody"},   // CR CR
        {"HTTP/1.0 200 OK\r\nA: b\r\n", true, false, 9, ""},      // no empty line here
        {"HTTP/1.0 200", true, false, 9, ""},
        {"HTTP/1.0 404 Not Found\r\n\r\nmissing", false, false, 9, "404 Not Found\r\n\r\nmissing"},
        {"HTTP/1.0", false, false, 8, ""},                        // cut before the code
        {"HTTP/1.0   ", false, false, 11, ""},
        {"", false, false, 0, ""},
        {"garbage", false, false, 7, ""},
    };
    for (const auto& c : cases) {
        ResponseStart start = examineResponse(c.data.data(), c.data.size());
        EXPECT_EQ(start.success, c.success) << c.data;
        EXPECT_EQ(start.headerEnded, c.headerEnded) << c.data;
        EXPECT_EQ(start.codeStart, c.codeStart) << c.data;
        ASSERT_LE(start.bodyStart, c.data.size()) << c.data;
        EXPECT_EQ(c.data.substr(start.bodyStart), c.body) << c.data;
    }
}

TEST(ResponseScan, CapturesTheStatusLineWithinItsLimit) {
    char out[300];
    std::string data = "HTTP/1.0 404 Not Found\r\nServer: x\r\n\r\n";
    EXPECT_EQ(captureStatusText("ServerError=", data.data(), data.size(), 9, 250, out), 25u);
    EXPECT_STREQ(out, "ServerError=404 Not Found");
    std::string longLine = "HTTP/1.0 500 " + std::string(400, 'x');
    EXPECT_EQ(captureStatusText("\r\n\r\n", longLine.data(), longLine.size(), 9, 250, out), 250u);
    EXPECT_EQ(std::string(out), "\r\n\r\n500 " + std::string(242, 'x'));
    std::string withNul("HTTP/1.0 403 A\0B", 16);
    captureStatusText("", withNul.data(), withNul.size(), 9, 250, out);
    EXPECT_STREQ(out, "403 A");
}

TEST(Progress, SharesUnitsOutInIntegerSteps) {
    int32_t bytesLeft = 1000000, unitsLeft = 1000000;
    EXPECT_EQ(takeProgress(30720, bytesLeft, unitsLeft), 30700);
    EXPECT_EQ(bytesLeft, 1000000 - 30720);
    EXPECT_EQ(unitsLeft, 1000000 - 30700);
}

TEST(Progress, LargeTransfersStayPositiveAndNeverOverrun) {
    for (int32_t size : {25000000, 2000000000}) {
        int32_t bytesLeft = size, unitsLeft = size;
        int64_t total = 0;
        int32_t lastIncrement = -1;
        while (bytesLeft > 0) {
            int32_t increment = takeProgress(30720, bytesLeft, unitsLeft);
            ASSERT_GE(increment, 0);
            if (bytesLeft > 30720) ASSERT_GT(increment, 0) << size;
            lastIncrement = increment;
            total += increment;
        }
        (void)lastIncrement;
        EXPECT_LE(total, size);
        EXPECT_EQ(total + unitsLeft, size);
    }
}

TEST(Progress, NothingOnceTheExpectedBytesHaveArrived) {
    int32_t bytesLeft = 100, unitsLeft = 50;
    EXPECT_EQ(takeProgress(500, bytesLeft, unitsLeft), 50);
    EXPECT_EQ(takeProgress(500, bytesLeft, unitsLeft), 0);
    int32_t postBytes = -1, postUnits = 7;
    EXPECT_EQ(takeProgress(500, postBytes, postUnits), 0);
    EXPECT_EQ(postUnits, 7);
}

// The share is computed in 32 bits; it must match the quotient of the 64-bit
// product exactly, truncated toward zero, across the whole range of both
// figures, negative units (which a caller may pass) included.
TEST(Progress, SharesExactlyAsTheSixtyFourBitQuotient) {
    constexpr int32_t kMax = INT32_MAX;
    constexpr int32_t kMin = INT32_MIN;
    struct Case {
        int32_t n, bytesLeft, unitsLeft;
        int32_t increment;
    };
    const Case cases[] = {
        {1, 1, kMax, kMax},                       // the largest share
        {5, 1, kMin, kMin},                       // the most negative one
        {2, 3, -7, -4},                           // -14 / 3 truncated toward zero
        {99, 100, -1, 0},
        {kMax, kMax, kMax - 1, 2126008764},       // step 21474836, factor 100
        {kMax, kMax, kMin, -2147483600},
        {199, 200, kMax, 2136746228},             // the largest factor, 199, on a product of 39 bits
        {199, kMax, kMax - 1, 198},               // the remainder carried 198 times
        {199, kMax, -kMax, -199},
        {150, 151, kMin, -2133261901},
        {30720, kMax, kMax, 30700},
        {30720, 1000000, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t bytesLeft = c.bytesLeft, unitsLeft = c.unitsLeft;
        int32_t m = c.n < c.bytesLeft ? c.n : c.bytesLeft;
        int32_t step = m / 100 > 0 ? m / 100 : 1;
        int64_t reference = int64_t(m / step) * c.unitsLeft / c.bytesLeft * step;
        SCOPED_TRACE(testing::Message() << c.n << " " << c.bytesLeft << " " << c.unitsLeft);
        EXPECT_EQ(reference, c.increment);
        EXPECT_EQ(takeProgress(c.n, bytesLeft, unitsLeft), c.increment);
        EXPECT_EQ(bytesLeft, c.bytesLeft - m);
        EXPECT_EQ(int64_t(unitsLeft), int64_t(c.unitsLeft) - c.increment);
    }
}

// The proxy's answer to CONNECT opens the tunnel only as a 2xx answer that
// has reached its empty line; until then it is not decided.
TEST(ConnectReply, IsDecidedAtItsEmptyLine) {
    struct Case {
        const char* reply;
        TunnelReply verdict;
        size_t codeStart;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 Connection established\r\n\r\n", TunnelReply::Open, 9},
        {"HTTP/1.1 200 OK\r\nProxy-Agent: x\r\n\r\n", TunnelReply::Open, 9},
        {"HTTP/1.0 200 OK\n\n", TunnelReply::Open, 9},
        {"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", TunnelReply::Refused,
         9},
        {"HTTP/1.1 502 Bad Gateway\r\n\r\n", TunnelReply::Refused, 9},
        {"HTTP/1.0 200 OK\r\nProxy-Agent: x\r\n", TunnelReply::Incomplete, 9},
        {"HTTP/1.0 200 OK\r\n\r", TunnelReply::Incomplete, 9},
        {"HTTP/1.0", TunnelReply::Incomplete, 8},
        // An empty line before any status code is no 2xx answer.
        {"\r\n\r\n", TunnelReply::Refused, 4},
        {"HTTP/1.0\r\n\r\n 200", TunnelReply::Refused, 13},
    };
    for (const Case& c : cases) {
        ConnectReply reply = parseConnectReply(c.reply, std::strlen(c.reply));
        EXPECT_EQ(reply.verdict, c.verdict) << c.reply;
        EXPECT_EQ(reply.codeStart, c.codeStart) << c.reply;
    }
}

TEST(Progress, CounterGrowsByExactlyTheUnits) {
    TransferState* transfer = new TransferState;
    int32_t counter = 5;
    transfer->progressCounter = &counter;
    transfer->bytesLeft = 1000;
    transfer->unitsLeft = 333;
    addProgress(*transfer, 700);
    addProgress(*transfer, 700);   // more body than expected
    addRemainingUnits(*transfer);
    EXPECT_EQ(counter, 5 + 333);
    delete transfer;
}

}  // namespace
