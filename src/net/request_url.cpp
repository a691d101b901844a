#include "net/request_url.h"

#include <cstring>
#include <strings.h>

namespace vexa::net {

bool isSecureUrl(const char* url) { return strncasecmp(url, "https://", 8) == 0; }

namespace {

constexpr size_t kFieldLimit = 255;

size_t schemeLength(const char* url) {
    if (strncasecmp(url, "ftp://", 6) == 0) return 6;
    if (strncasecmp(url, "http://", 7) == 0) return 7;
    if (isSecureUrl(url)) return 8;
    return 0;
}

// The host part [begin, end) of a URL and its last '@', with the first ':'
// before that '@', which parts user and password.
struct HostPart {
    const char* begin;
    const char* end;
    const char* at = nullptr;
    const char* colon = nullptr;
};

HostPart hostPartOf(const char* begin) {
    HostPart part{begin, begin + std::strcspn(begin, "/")};
    for (const char* p = begin; p < part.end; ++p)
        if (*p == '@') part.at = p;
    if (part.at) part.colon = static_cast<const char*>(std::memchr(begin, ':', size_t(part.at - begin)));
    return part;
}

bool setField(FixedText<256>& field, const char* begin, const char* end) {
    size_t length = size_t(end - begin);
    if (length > kFieldLimit) return false;
    std::memcpy(field.buffer(), begin, length);
    field.buffer()[length] = '\0';
    return true;
}

// Digits only, 1 to 65535; an empty port is the default one (0 here).
bool readPort(const char* begin, const char* end, uint16_t* port) {
    uint32_t value = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + uint32_t(*p - '0');
        if (value > 65535) return false;
    }
    if (begin != end && value == 0) return false;
    *port = uint16_t(value);
    return true;
}

}  // namespace

UrlVerdict parseRequestUrl(const char* url, RequestUrl& parts) {
    parts = RequestUrl{};
    size_t start = url ? schemeLength(url) : 0;
    if (start == 0) return UrlVerdict::UnknownScheme;
    parts.secure = start == 8;

    HostPart part = hostPartOf(url + start);
    bool fits = true;
    const char* hostBegin = part.begin;
    if (part.colon) {
        fits &= setField(parts.user, part.begin, part.colon);
        fits &= setField(parts.password, part.colon + 1, part.at);
        hostBegin = part.at + 1;
    }
    // A ':' past the last '@' of the host part (kept in the host when no
    // credentials took it).
    const char* hostEnd = part.end;
    const char* portFrom = part.at ? part.at : hostBegin;
    const char* colon = static_cast<const char*>(std::memchr(portFrom, ':', size_t(part.end - portFrom)));
    if (colon) {
        if (!readPort(colon + 1, part.end, &parts.port)) return UrlVerdict::BadPort;
        hostEnd = colon;
    }
    fits &= setField(parts.host, hostBegin, hostEnd);
    if (*part.end == '/') fits &= setField(parts.path, part.end + 1, part.end + 1 + std::strlen(part.end + 1));
    return fits ? UrlVerdict::Accepted : UrlVerdict::TooLong;
}

bool splitLibraryUrl(const char* url, LibraryUrl& parts) {
    parts = LibraryUrl{};
    const char* scheme = std::strstr(url, "//");
    const char* hostBegin = scheme ? scheme + 2 : url + std::strlen(url);
    HostPart part = hostPartOf(hostBegin);
    const char* rest = hostBegin;
    if (part.at) {
        // Without a ':' the text before the '@' is taken as a password alone,
        // which no Authorization header is sent for.
        const char* passwordBegin = part.colon ? part.colon + 1 : part.begin;
        if (part.colon && !setField(parts.user, part.begin, part.colon)) return false;
        if (!setField(parts.password, passwordBegin, part.at)) return false;
        rest = part.at + 1;
    }
    size_t head = size_t(hostBegin - url);
    size_t tail = std::strlen(rest);
    if (head + tail > kFieldLimit) return false;
    char* out = parts.url.buffer();
    std::memcpy(out, url, head);
    std::memcpy(out + head, rest, tail);
    out[head + tail] = '\0';
    return true;
}

}  // namespace vexa::net
