#pragma once
// The first processed block of an HTTP response: where its status code
// starts, whether it is a 2xx answer, and where the body begins.

#include <cstddef>
#include <cstdint>

namespace vexa::net {

struct ResponseStart {
    bool success = false;         // the status code begins with '2'
    bool headerEnded = false;     // success only: the end of the header block was found
    bool headerWhole = false;     // and all of it has arrived (not only "\r\n\r" of "\r\n\r\n")
    size_t codeStart = 0;         // first character of the status code (clamped to length)
    size_t bodyStart = 0;         // success: first body byte; else codeStart
};

// Skips the protocol word and the blanks after it, then (for a 2xx answer)
// finds the empty line: CR CR, LF LF, or a CR or LF repeated two places later
// as in CR LF CR LF.
ResponseStart examineResponse(const char* data, size_t length);

// The HTTP proxy's answer to CONNECT, read up to its empty line: only a 2xx
// answer opens the tunnel.
enum class TunnelReply {
    Incomplete,                   // no empty line yet
    Open,
    Refused,
};
struct ConnectReply {
    TunnelReply verdict = TunnelReply::Incomplete;
    size_t codeStart = 0;         // first character of the status code (clamped to length)
};
ConnectReply parseConnectReply(const char* data, size_t length);

// The value of the Content-Length fields among the header lines in
// data[from, to); kNoContentLength (body_limit.h) when there is none, and
// kBadContentLength when one holds anything but digits (with blanks around
// them) or two disagree: such an answer does not say where its body ends.
// Values too large for a 32-bit size come out as 0x80000000 or more, so that
// they are refused all the same.
uint32_t findContentLength(const char* data, size_t from, size_t to);

// Writes prefix and the status line from its code on into output, up to the
// first NUL, CR or LF or the end of data, and at most limit characters in
// all; terminates it. Returns the length written (without terminator).
size_t captureStatusText(const char* prefix, const char* data, size_t length, size_t codeStart,
                         size_t limit, char* output);

}  // namespace vexa::net
