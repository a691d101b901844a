#include "net/chunked_body.h"

#include <cstring>

#include "net/body_limit.h"

namespace vexa::net {

namespace {

// A size line with its extensions, or the whole trailer, longer than this is
// not an answer to a download: framing alone must not keep a transfer going.
constexpr uint32_t kFramingLimit = 8192;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    char lower = char(c | 0x20);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Out of line: one copy for the decoder's eight refusals, not one in each.
__attribute__((noinline)) bool fail(ChunkedBody& body, ChunkFault fault) {
    body.step = ChunkStep::Failed;
    body.fault = fault;
    return false;
}

// The size line has ended: the data of a chunk follows, or the last chunk's trailer.
bool endSizeLine(ChunkedBody& body) {
    if (!body.digits) return fail(body, ChunkFault::BadSize);
    if (body.left > uint32_t(kBodyCeiling) - body.total) return fail(body, ChunkFault::Overflow);
    body.step = body.left == 0 ? ChunkStep::Trailer : ChunkStep::Data;
    body.lineBytes = 0;
    return true;
}

// One framing byte; false when the body failed on it.
bool takeFramingByte(ChunkedBody& body, char c) {
    if (body.step != ChunkStep::Data && ++body.lineBytes > kFramingLimit) return fail(body, ChunkFault::Framing);
    switch (body.step) {
    case ChunkStep::Size: {
        int digit = hexDigit(c);
        if (digit >= 0) {
            if (body.left > (uint32_t(kBodyCeiling) >> 4)) return fail(body, ChunkFault::Overflow);
            body.left = body.left << 4 | uint32_t(digit);
            body.digits = true;
            return true;
        }
        if (c == '\n') return endSizeLine(body);
        if (c != '\r' && c != ';' && c != ' ' && c != '\t') return fail(body, ChunkFault::BadSize);
        body.step = c == ';' ? ChunkStep::Extension : ChunkStep::SizeLine;
        return true;
    }
    case ChunkStep::SizeLine:
        // Only blanks stand between the size and its extension or line end.
        if (c == ';') body.step = ChunkStep::Extension;
        if (c == '\n') return endSizeLine(body);
        return c == ';' || c == ' ' || c == '\t' || c == '\r' || fail(body, ChunkFault::BadSize);
    case ChunkStep::Extension:
        return c != '\n' || endSizeLine(body);
    case ChunkStep::DataEnd:
        if (c == '\r') {
            body.step = ChunkStep::DataLineEnd;
            return true;
        }
        [[fallthrough]];
    case ChunkStep::DataLineEnd:
        if (c != '\n') return fail(body, ChunkFault::Framing);
        body.step = ChunkStep::Size;
        body.digits = false;
        body.left = 0;
        body.lineBytes = 0;
        return true;
    case ChunkStep::Trailer:
        body.step = c == '\n' ? ChunkStep::Done : c == '\r' ? ChunkStep::TrailerEnd : ChunkStep::TrailerLine;
        return true;
    case ChunkStep::TrailerLine:
        if (c == '\n') body.step = ChunkStep::Trailer;
        return true;
    case ChunkStep::TrailerEnd:
        if (c != '\n') return fail(body, ChunkFault::Framing);
        body.step = ChunkStep::Done;
        return true;
    default:
        return false;
    }
}

}  // namespace

size_t decodeChunks(ChunkedBody& body, char* data, size_t length) {
    size_t kept = 0;
    size_t at = 0;
    while (at < length && body.step != ChunkStep::Done && body.step != ChunkStep::Failed) {
        if (body.step == ChunkStep::Data) {
            size_t part = length - at < body.left ? length - at : body.left;
            std::memmove(data + kept, data + at, part);
            kept += part;
            at += part;
            body.left -= uint32_t(part);
            body.total += uint32_t(part);
            if (body.left == 0) body.step = ChunkStep::DataEnd;
            continue;
        }
        if (!takeFramingByte(body, data[at++])) break;
    }
    return kept;
}

}  // namespace vexa::net
