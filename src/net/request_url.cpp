#include "net/request_url.h"

#include <cstring>
#include <strings.h>

namespace vexa::net {

bool isSecureUrl(const char* url) { return strncasecmp(url, "https://", 8) == 0; }

namespace {

constexpr size_t kFieldLimit = 255;

size_t schemeLength(const char* url) {
    if (strncasecmp(url, "ftp://", 6) == 0) return 6;
    if (strncasecmp(url, kHttpScheme, 7) == 0) return 7;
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

namespace {

// Removes the "." and ".." segments of the path from path on (RFC 3986's
// remove_dot_segments, within the text up to its query); a ".." at the root
// stays at the root.
void removeDotSegments(char* path) {
    size_t end = std::strcspn(path, "?");
    char* out = path;
    const char* in = path;
    const char* stop = path + end;
    while (in < stop) {
        const char* next = static_cast<const char*>(std::memchr(in + 1, '/', size_t(stop - in - 1)));
        if (next == nullptr) next = stop;
        size_t length = size_t(next - in);
        bool last = next == stop;
        if (length == 2 && in[1] == '.') {
            if (last) *out++ = '/';
        } else if (length == 3 && in[1] == '.' && in[2] == '.') {
            while (out > path && *--out != '/') {
            }
            if (last) *out++ = '/';
        } else {
            std::memmove(out, in, length);
            out += length;
        }
        in = next;
    }
    std::memmove(out, stop, std::strlen(stop) + 1);
}

}  // namespace

bool resolveLocation(const char* base, const char* location, char* out, size_t capacity) {
    size_t length = std::strcspn(location, "#");
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(location[i]) <= ' ' || location[i] == 0x7F) return false;
    size_t scheme = schemeLength(base);
    if (length == 0 || scheme == 0) return false;
    // The part of base that stays: nothing (an absolute URL), its scheme,
    // its scheme and host part, or all but its query or its last segment.
    size_t hostEnd = scheme + std::strcspn(base + scheme, "/?");
    size_t queryAt = hostEnd + std::strcspn(base + hostEnd, "?");
    size_t keep = queryAt;
    if (location[std::strcspn(location, ":/?")] == ':') {
        size_t own = schemeLength(location);
        if (own == 0 || own == 6) return false;   // ftp:// or another scheme
        keep = 0;
    } else if (location[0] == '/') {
        keep = location[1] == '/' ? scheme - 2 : hostEnd;   // "//host": base's "http:"
    } else if (location[0] != '?') {
        while (keep > hostEnd && base[keep - 1] != '/') --keep;
    }
    // A relative path or a query beside a base without a path: the root's '/'.
    size_t root = keep == hostEnd && location[0] != '/' ? 1 : 0;
    if (keep + root + length + 1 > capacity) return false;
    std::memcpy(out, base, keep);
    out[keep] = '/';
    std::memcpy(out + keep + root, location, length);
    out[keep + root + length] = '\0';
    size_t pathAt = schemeLength(out);
    pathAt += std::strcspn(out + pathAt, "/?");
    if (out[pathAt] == '/') removeDotSegments(out + pathAt);
    return true;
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
