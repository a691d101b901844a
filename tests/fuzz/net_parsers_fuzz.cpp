// Every parser of the download client that reads outside bytes: the first
// byte picks the parser, the rest is its input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "net/proxy_value.h"
#include "net/request_text.h"
#include "net/request_url.h"
#include "net/response_scan.h"

using namespace vexa::net;

namespace {

// The first input byte picks the parser, so at most kLimit - 1 bytes are copied here and the
// terminator always fits.
constexpr size_t kLimit = 40000;
char text[kLimit + 1];
char output[2 * 30720];

// Takes the raw input, not the terminated copy, so the length is the only thing that stops a scan
// and the sanitizer can see a read past it.
void fuzzResponse(const char* data, size_t length) {
    ResponseStart start = examineResponse(data, length);
    if (start.codeStart > length || start.bodyStart > length) __builtin_trap();
    // A success whose header has not ended yet has no body to hand out, so its body start must sit
    // at the end of the data.
    if (start.success && !start.headerEnded && start.bodyStart != length) __builtin_trap();
    // 250 characters and the terminator; the returned count must equal the string's length, so it
    // leaves the terminator out.
    char status[251];
    size_t written = captureStatusText("ServerError=", data, length, start.codeStart, 250, status);
    if (written > 250 || std::strlen(status) != written) __builtin_trap();
    // The final answer starts inside the data, after whole interim answers only.
    size_t final = finalAnswerStart(data, length);
    // kNoHeaderEnd means that no final answer was found and is exempt from the bound.
    if (final != kNoHeaderEnd && final > length) __builtin_trap();
    AnswerHead head = readAnswerHead(data, length);
    if (head.code > 999) __builtin_trap();
    // The head's end may lie beyond the data, so it is clamped before it bounds the two field
    // searches.
    size_t end = head.end <= length ? head.end : length;
    findTransferCoding(data, 0, end);
    size_t at = 0, size = 0;
    if (findField(data, 0, end, "location", &at, &size) && at + size > end) __builtin_trap();
}

// A redirect's Location against a fixed base: what comes out is an http://
// or https:// URL that fits, with no blank or control character in it.
void fuzzLocation(const char* location) {
    static const char* const kBases[] = {"http://u:p@host:81/a/b/c?q", "https://host", "http://h/x/"};
    for (const char* base : kBases) {
        char out[300];
        // A refused Location is a valid outcome, and out is not looked at then.
        if (!resolveLocation(base, location, out, sizeof out)) continue;
        size_t length = std::strlen(out);
        if (length >= sizeof out || (strncasecmp(out, "http://", 7) != 0 && !isSecureUrl(out))) __builtin_trap();
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters.
        for (size_t i = 0; i < length; ++i)
            if (static_cast<unsigned char>(out[i]) <= ' ') __builtin_trap();
    }
}

// Nothing is compared here: the run only has to get through. The request line borrows pointers
// into parts, so parts must outlive it.
void fuzzUrl(const char* url) {
    RequestUrl parts;
    parseRequestUrl(url, parts);
    LibraryUrl library;
    splitLibraryUrl(url, library);
    RequestLine line;
    line.host = parts.host.c_str();
    line.port = parts.port;
    line.path = parts.path.c_str();
    line.user = parts.user.c_str();
    line.password = parts.password.c_str();
    line.viaHttpProxy = true;
    writeRequestText(line, output, 30720);
    matchesBypassList(url, parts.host.c_str());
}

void fuzzProxyValue(const char* value) {
    ProxySettings proxy;
    parseProxyServerValue(proxy, value);
    if (proxy.proxyHost.size() > 255) __builtin_trap();
}

// The list is rewritten in place, so it needs the writable copy, and its length must stay the
// same.
void fuzzBypassList(char* list, size_t length) {
    normaliseBypassList(list);
    if (std::strlen(list) != length) __builtin_trap();
    matchesBypassList(list, "www.example.com");
}

void fuzzFormBody(const char* body) {
    RequestLine line;
    line.post = true;
    line.host = "h";
    line.postText = body;
    int32_t length = writeRequestText(line, output, 30720);
    // A length equal to the capacity traps too.
    if (length >= 30720) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kLimit) return 0;
    size_t length = size - 1;
    std::memcpy(text, data + 1, length);
    text[length] = '\0';
    // May be shorter than length: for the bytes 3, 'a', 0, 'b' length is 3 but textLength is 1,
    // and the bypass list check needs the latter.
    size_t textLength = std::strlen(text);
    switch (data[0] % 6) {
    case 0: fuzzResponse(reinterpret_cast<const char*>(data + 1), length); break;
    case 1: fuzzUrl(text); break;
    case 2: fuzzProxyValue(text); break;
    case 3: fuzzBypassList(text, textLength); break;
    case 4: fuzzFormBody(text); break;
    case 5: fuzzLocation(text); break;
    }
    return 0;
}
