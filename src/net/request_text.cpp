#include "net/request_text.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "net/base64.h"
#include "net/request_url.h"

namespace vexa::net {

void TextWriter::add(char c) {
    // One place is kept for the terminator: a capacity of 4 takes three characters. A capacity of
    // 0 fails here before data is touched.
    if (length + 1 >= capacity) { overflow = true; return; }
    data[length++] = c;
    data[length] = '\0';
}

void TextWriter::add(const char* text) {
    for (; *text != '\0'; ++text) add(*text);
}

// --- bypass list -------------------------------------------------------------

namespace {

bool entryMatches(const char* entry, size_t entryLength, const char* host, size_t hostLength) {
    if (entryLength == 0 || entryLength > hostLength) return false;
    size_t offset = hostLength - entryLength;
    if (strncasecmp(host + offset, entry, entryLength) != 0) return false;
    return offset == 0 || host[offset - 1] == '.';
}

}  // namespace

bool matchesBypassList(const char* list, const char* host) {
    size_t hostLength = std::strlen(host);
    const char* entry = list;
    while (*entry != '\0') {
        const char* end = std::strchr(entry, ';');
        size_t entryLength = end ? size_t(end - entry) : std::strlen(entry);
        if (entryMatches(entry, entryLength, host, hostLength)) return true;
        if (!end) break;
        entry = end + 1;
    }
    return false;
}

// --- form body -----------------------------------------------------------------

namespace {

constexpr const char* kHexDigits = "0123456789ABCDEF";
// The separator is either a position in the text or one of these two negative states, which no
// index can equal.
constexpr ptrdiff_t kNoSeparatorYet = -2;    // the first '=' of the text is kept
constexpr ptrdiff_t kSeparatorUsed = -1;     // matches no position

void addEscaped(unsigned char byte, TextWriter& out) {
    out.add('%');
    out.add(kHexDigits[byte >> 4]);
    out.add(kHexDigits[byte & 15]);
}

// The position of the '=' that makes the line at lineStart a new field, or -1
// when the line continues the value before it.
ptrdiff_t fieldSeparatorOfLine(const char* text, ptrdiff_t lineStart) {
    ptrdiff_t i = lineStart;
    while (text[i] != '\0' && text[i] != '\r' && text[i] != ' ' && text[i] != '=') ++i;
    // Blanks may stand between a name and its '=', but not inside the name: "name =x" starts a
    // field, while "two words=x" stops at the 'w' and continues the old value.
    if (text[i] == ' ')
        while (text[i] == ' ') ++i;
    return text[i] == '=' ? i : -1;
}

}  // namespace

void encodeFormBody(const char* text, TextWriter& out) {
    ptrdiff_t separator = kNoSeparatorYet;
    ptrdiff_t i = 0;
    while (text[i] != '\0') {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.add(char(c));
        } else if (c == ' ') {
            out.add('+');
        } else if (c == '\r') {
            ptrdiff_t next = i + 1;
            if (text[next] == '\n') ++next;
            // A line break at the very end of the text adds nothing to the body.
            if (text[next] != '\0') {
                ptrdiff_t fieldSeparator = fieldSeparatorOfLine(text, next);
                if (fieldSeparator >= 0) {
                    out.add('&');
                    // Only the '=' at this position stays bare; later ones on the line belong to
                    // the value. "a=1", CR LF, "b=2=3" becomes "a=1&b=2%3D3".
                    separator = fieldSeparator;
                } else {
                    out.add("%0D%0A");
                }
            }
            i = next;
            continue;
        } else if (c == '=' && (separator == kNoSeparatorYet || separator == i)) {
            out.add('=');
            separator = kSeparatorUsed;
        } else {
            addEscaped(c, out);
        }
        ++i;
    }
}

// --- request text ------------------------------------------------------------

namespace {

constexpr const char* kLengthField = "Content-Length:      \r\n";
// The last five blanks before the CR LF take the count, right-aligned, which is enough for bodies
// up to 99999 bytes.
constexpr size_t kLengthDigits = 5;

// The host, and the port when the URL names one.
void addHost(const RequestLine& request, TextWriter& out) {
    out.add(request.host);
    if (request.port == 0) return;
    char port[8];
    std::snprintf(port, sizeof port, ":%u", unsigned{request.port});
    out.add(port);
}

bool addBasicAuthorization(const char* field, const char* user, const char* password, TextWriter& out) {
    char encoded[512];
    // Nothing is appended on failure; the caller goes on writing and gives up the whole request at
    // the end.
    if (!encodeCredentials(user, password, encoded, sizeof encoded)) return false;
    out.add(field);
    out.add(encoded);
    out.add("\r\n");
    return true;
}

}  // namespace

int32_t writeRequestText(const RequestLine& request, char* buffer, size_t capacity) {
    TextWriter out(buffer, capacity);
    out.add(request.tunnel ? "CONNECT " : request.post ? "POST " : "GET ");
    if (request.tunnel) {
        addHost(request, out);
    } else {
        if (request.viaHttpProxy) {
            out.add(kHttpScheme);
            addHost(request, out);
        }
        out.add('/');
        out.add(request.path);
    }
    out.add(" HTTP/1.0\r\n");

    bool credentialsFit = true;
    if (!request.tunnel && request.user[0] != '\0' && request.password[0] != '\0')
        credentialsFit &= addBasicAuthorization("Authorization: Basic ", request.user, request.password, out);
    if (request.viaHttpProxy && request.proxyUser[0] != '\0')
        credentialsFit &= addBasicAuthorization("Proxy-Authorization: Basic ", request.proxyUser,
                                                request.proxyPassword, out);
    size_t lengthFieldEnd = 0;
    if (request.post) {
        out.add("Content-type: application/x-www-form-urlencoded\r\n");
        out.add(kLengthField);
        lengthFieldEnd = out.length - 2;
    } else if (!request.tunnel) {
        out.add(kAcceptLine);
    }
    out.add("Host: ");
    addHost(request, out);
    out.add("\r\n\r\n");
    if (request.post) {
        size_t bodyStart = out.length;
        encodeFormBody(request.postText, out);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%5d", int(out.length - bodyStart));
        if (!out.overflow) std::memcpy(buffer + lengthFieldEnd - kLengthDigits, digits, kLengthDigits);
    }
    if (out.overflow || !credentialsFit) {
        if (capacity > 0) buffer[0] = '\0';
        return -1;
    }
    return int32_t(out.length);
}

void writeSocks4Request(uint32_t address, uint16_t port, char* buffer) {
    buffer[0] = kSocks4Version;
    buffer[1] = 1;
    buffer[2] = char(port >> 8);
    buffer[3] = char(port & 0xFF);
    std::memcpy(buffer + 4, &address, 4);
    buffer[8] = 0;
}

}  // namespace vexa::net
