// The HTTP proxy's answer to CONNECT: the parser reads only the bytes it is
// given, and a verdict it reached does not change as more bytes arrive.
#include <cstddef>
#include <cstdint>

#include "net/response_scan.h"

using namespace vexa::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    ConnectReply whole = parseConnectReply(text, size);
    if (whole.codeStart > size) __builtin_trap();
    if (whole.verdict == TunnelReply::Open && text[whole.codeStart] != '2') __builtin_trap();
    // The reply as it came in two reads: a decided first part stays decided.
    size_t split = size > 0 ? data[0] % (size + 1) : 0;
    ConnectReply part = parseConnectReply(text, split);
    if (part.codeStart > split) __builtin_trap();
    if (part.verdict != TunnelReply::Incomplete && part.verdict != whole.verdict) __builtin_trap();
    return 0;
}
