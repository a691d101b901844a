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
// them) or two disagree: such an answer does not say where its body ends. A
// field may list its value more than once ("6, 6", as proxies that join
// repeated fields write it); a list of different values disagrees.
// Values too large for a 32-bit size come out as 0x80000000 or more, so that
// they are refused all the same.
uint32_t findContentLength(const char* data, size_t from, size_t to);

// Any answer's status code and header block, for the rules that do not
// depend on a 2xx answer (interim answers, redirects).
constexpr size_t kNoHeaderEnd = ~size_t(0);
struct AnswerHead {
    unsigned code = 0;            // the status code's three digits; 0 when it has none
    size_t end = kNoHeaderEnd;    // first byte after the empty line; past length when cut inside it
};
AnswerHead readAnswerHead(const char* data, size_t length);

// A 1xx answer other than 101 is interim: the final answer follows it on the
// same connection. The start of the final answer among data[0, length), or
// kNoHeaderEnd while an interim answer has not ended yet.
size_t finalAnswerStart(const char* data, size_t length);

// How the body of an answer is framed, from its Transfer-Encoding fields: a
// coding the engine cannot decode (or a list of codings) is refused, whatever
// Content-Length says, since the body's end cannot be known without it.
enum class TransferCoding { None, Chunked, Refused };
TransferCoding findTransferCoding(const char* data, size_t from, size_t to);

// The value of the first header field `name` (lower case, without the colon)
// in data[from, to), without the blanks around it; false when there is none.
bool findField(const char* data, size_t from, size_t to, const char* name, size_t* valueStart,
               size_t* valueLength);
// The field of a redirect's target, for both paths that follow redirects.
inline constexpr char kLocationField[] = "location";

// Writes prefix and the status line from its code on into output, up to the
// first NUL, CR or LF or the end of data, and at most limit characters in
// all; terminates it. Returns the length written (without terminator).
size_t captureStatusText(const char* prefix, const char* data, size_t length, size_t codeStart,
                         size_t limit, char* output);

}  // namespace vexa::net
