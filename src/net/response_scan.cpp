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
        // With CR LF CR at the end of the data this gives length + 1, which tells the caller that
        // the last LF is still to come.
        if (i + 2 < length && data[i + 2] == c) return i + 4;
        ++i;
        // A CR LF pair is tested once, from its CR. Looking again from the LF would take CR LF,
        // one character and LF for an empty line.
        if (c == '\r' && i < length && data[i] == '\n') ++i;
    }
    return kNoHeaderEnd;
}

constexpr uint32_t kLengthTooLarge = 0x80000000u;

// The value's start when the line at `at` holds field `name` (lower case):
// the name, blanks, the colon, blanks.
bool fieldAt(const char* data, size_t at, size_t to, const char* name, size_t* valueAt) {
    for (; *name != '\0'; ++name, ++at)
        if (at >= to || (data[at] | 0x20) != *name) return false;
    while (at < to && isBlank(data[at])) ++at;
    if (at >= to || data[at] != ':') return false;   // another field: "Content-Lengths"
    ++at;
    while (at < to && isBlank(data[at])) ++at;
    *valueAt = at;
    return true;
}

// The next line from *at on that holds field `name`; *at moves past its name.
bool nextField(const char* data, size_t* at, size_t to, const char* name, size_t* valueAt) {
    for (size_t i = *at; i < to; ++i) {
        if ((data[i] != '\r' && data[i] != '\n') || !fieldAt(data, i + 1, to, name, valueAt)) continue;
        *at = *valueAt;
        return true;
    }
    return false;
}

size_t valueEnd(const char* data, size_t at, size_t to) {
    size_t end = at;
    while (end < to && data[end] != '\r' && data[end] != '\n') ++end;
    while (end > at && isBlank(data[end - 1])) --end;
    return end;
}

// The numbers of a Content-Length value: digits alone, with blanks around
// them, as a comma list of one value; kBadContentLength for anything else.
uint32_t lengthValue(const char* data, size_t at, size_t to) {
    uint32_t found = kNoContentLength;
    for (;;) {
        while (at < to && isBlank(data[at])) ++at;
        uint32_t value = kBadContentLength;
        for (; at < to && data[at] >= '0' && data[at] <= '9'; ++at) {
            if (value == kBadContentLength) value = 0;
            value = value <= kLengthTooLarge / 10 ? value * 10 + uint32_t(data[at] - '0') : kLengthTooLarge;
        }
        while (at < to && isBlank(data[at])) ++at;
        if (value == kBadContentLength || (found != kNoContentLength && found != value)) return kBadContentLength;
        found = value;
        if (at < to && data[at] == ',') {
            ++at;
            continue;
        }
        return at < to && data[at] != '\r' && data[at] != '\n' ? kBadContentLength : found;
    }
}

}  // namespace

uint32_t findContentLength(const char* data, size_t from, size_t to) {
    uint32_t found = kNoContentLength;
    size_t at = from;
    size_t valueAt = 0;
    while (nextField(data, &at, to, "content-length", &valueAt)) {
        uint32_t value = lengthValue(data, valueAt, to);
        if (value == kBadContentLength || (found != kNoContentLength && found != value)) return kBadContentLength;
        found = value;
    }
    return found;
}

bool findField(const char* data, size_t from, size_t to, const char* name, size_t* valueStart,
               size_t* valueLength) {
    if (!nextField(data, &from, to, name, valueStart)) return false;
    *valueLength = valueEnd(data, *valueStart, to) - *valueStart;
    return true;
}

TransferCoding findTransferCoding(const char* data, size_t from, size_t to) {
    TransferCoding coding = TransferCoding::None;
    size_t valueAt = 0;
    while (nextField(data, &from, to, "transfer-encoding", &valueAt)) {
        size_t length = valueEnd(data, valueAt, to) - valueAt;
        bool chunked = length == 7 && coding == TransferCoding::None;
        for (size_t i = 0; chunked && i < 7; ++i) chunked = (data[valueAt + i] | 0x20) == "chunked"[i];
        coding = chunked ? TransferCoding::Chunked : TransferCoding::Refused;
    }
    return coding;
}

AnswerHead readAnswerHead(const char* data, size_t length) {
    AnswerHead head;
    size_t at = statusCodeStart(data, length);
    unsigned code = 0;
    size_t digits = 0;
    for (; digits < 4 && at + digits < length && data[at + digits] >= '0' && data[at + digits] <= '9'; ++digits)
        code = code * 10 + unsigned(data[at + digits] - '0');
    head.code = digits == 3 ? code : 0;
    head.end = headerBlockEnd(data, length, at);
    return head;
}

size_t finalAnswerStart(const char* data, size_t length) {
    size_t at = 0;
    for (;;) {
        AnswerHead head = readAnswerHead(data + at, length - at);
        if (head.code / 100 != 1 || head.code == 101) return at;
        if (head.end > length - at) return kNoHeaderEnd;
        at += head.end;
    }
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
        // A header end that is still incomplete is cut back to length, so bodyStart never points
        // past the data.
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

// output needs limit + 1 bytes, because the terminator is not counted in limit. A long prefix is
// cut at limit too.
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
