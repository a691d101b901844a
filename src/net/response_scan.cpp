#include "net/response_scan.h"

#include "net/body_limit.h"

namespace vexa::net {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

size_t statusCodeStart(const char* data, size_t length) {
    size_t i = 0;
    while (i < length && !isBlank(data[i])) ++i;
    while (i < length && isBlank(data[i])) ++i;
    return i;
}

constexpr size_t kNoHeaderEnd = ~size_t(0);

// The first body byte (one past length when the data end inside the last CR
// LF CR LF), or kNoHeaderEnd when the header block does not end here.
size_t headerBlockEnd(const char* data, size_t length, size_t from) {
    size_t i = from;
    while (i < length) {
        char c = data[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        if (i + 1 < length && data[i + 1] == c) return i + 2;
        if (i + 2 < length && data[i + 2] == c) return i + 4;
        ++i;
        if (c == '\r' && i < length && data[i] == '\n') ++i;
    }
    return kNoHeaderEnd;
}

constexpr char kLengthField[] = "content-length";
constexpr uint32_t kLengthTooLarge = 0x80000000u;

bool startsField(const char* data, size_t at, size_t to) {
    for (size_t i = 0; kLengthField[i] != '\0'; ++i, ++at)
        if (at >= to || (data[at] | 0x20) != kLengthField[i]) return false;
    return true;
}

// The number after "content-length" and its colon: digits alone, with blanks
// around them, up to the end of the line; kBadContentLength for anything else.
uint32_t lengthValue(const char* data, size_t at, size_t to) {
    while (at < to && isBlank(data[at])) ++at;
    if (at >= to || data[at] != ':') return kNoContentLength;   // another field: "Content-Lengths"
    ++at;
    while (at < to && isBlank(data[at])) ++at;
    uint32_t value = kBadContentLength;
    for (; at < to && data[at] >= '0' && data[at] <= '9'; ++at) {
        if (value == kBadContentLength) value = 0;
        value = value <= kLengthTooLarge / 10 ? value * 10 + uint32_t(data[at] - '0') : kLengthTooLarge;
    }
    while (at < to && isBlank(data[at])) ++at;
    if (at < to && data[at] != '\r' && data[at] != '\n') return kBadContentLength;
    return value;
}

}  // namespace

uint32_t findContentLength(const char* data, size_t from, size_t to) {
    uint32_t found = kNoContentLength;
    for (size_t i = from; i < to; ++i) {
        if ((data[i] != '\r' && data[i] != '\n') || !startsField(data, i + 1, to)) continue;
        uint32_t value = lengthValue(data, i + 1 + sizeof kLengthField - 1, to);
        if (value == kNoContentLength) continue;
        if (value == kBadContentLength || (found != kNoContentLength && found != value)) return kBadContentLength;
        found = value;
    }
    return found;
}

ResponseStart examineResponse(const char* data, size_t length) {
    ResponseStart start;
    start.codeStart = statusCodeStart(data, length);
    start.bodyStart = start.codeStart;
    if (start.codeStart < length && data[start.codeStart] == '2') {
        start.success = true;
        size_t end = headerBlockEnd(data, length, start.codeStart);
        start.headerEnded = end != kNoHeaderEnd;
        start.headerWhole = end <= length;
        start.bodyStart = start.headerWhole ? end : length;
    }
    return start;
}

ConnectReply parseConnectReply(const char* data, size_t length) {
    ConnectReply reply;
    reply.codeStart = statusCodeStart(data, length);
    size_t end = headerBlockEnd(data, length, 0);
    if (end > length) return reply;
    reply.verdict = reply.codeStart < end && data[reply.codeStart] == '2' ? TunnelReply::Open : TunnelReply::Refused;
    return reply;
}

size_t captureStatusText(const char* prefix, const char* data, size_t length, size_t codeStart,
                         size_t limit, char* output) {
    size_t written = 0;
    for (; prefix[written] != '\0' && written < limit; ++written) output[written] = prefix[written];
    for (size_t i = codeStart; i < length && written < limit; ++i) {
        char c = data[i];
        if (c == '\0' || c == '\r' || c == '\n') break;
        output[written++] = c;
    }
    output[written] = '\0';
    return written;
}

}  // namespace vexa::net
