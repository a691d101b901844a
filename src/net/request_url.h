#pragma once
// The two ways the client takes a URL apart: the socket engine's own reading
// (scheme, credentials, host, port, path) and the internet library's copy
// with the credentials cut out. Both read the host part the same way: it runs
// to the first '/', and the credentials are everything before its last '@'.

#include <cstddef>
#include <cstdint>

#include "base/fixed_text.h"

namespace vexa::net {

struct RequestUrl {
    FixedText<256> host;          // without the port
    FixedText<256> path;          // without the '/' that ends the host part
    FixedText<256> user;
    FixedText<256> password;
    uint16_t port = 0;            // 0: the URL names none
    bool secure = false;          // "https://": the request goes inside a TLS session
};

enum class UrlVerdict {
    Accepted,
    UnknownScheme,                // not "http://", "https://" or "ftp://"
    TooLong,                      // a part does not fit its 255 characters
    BadPort,                      // a ':' after the host with something else than 1 to 65535
};

// One text of the scheme for the URL readers, the request line of a proxied
// request and a proxy value that names it.
inline constexpr char kHttpScheme[] = "http://";

// True for an "https://" URL (any letter case).
bool isSecureUrl(const char* url);

// Reads an "http://", "https://" or "ftp://" URL (any letter case; all are
// fetched with HTTP, https:// inside TLS). The host part may begin with user, ':', password and '@' (the
// password may hold '@': the last '@' ends it); without a ':' before the '@'
// there are no credentials and the '@' stays in the host. A ':' after the
// host (past its last '@') names the port in decimal.
UrlVerdict parseRequestUrl(const char* url, RequestUrl& parts);

// A redirect's Location resolved
// against the URL that was asked for: an absolute http:// or https:// URL as
// it stands, "//host/..." with base's scheme, "/path" on base's scheme and
// host part (credentials included: the same server), a query alone in place
// of base's, and a relative path beside base's last '/'; "." and ".."
// segments are removed, a fragment is dropped. False for another scheme, an
// empty Location, a blank or control character in it (it would change the
// request line), or a result that does not fit capacity.
bool resolveLocation(const char* base, const char* location, char* out, size_t capacity);

struct LibraryUrl {
    FixedText<256> url;           // the URL without its credentials
    FixedText<256> user;
    FixedText<256> password;
};

// Copies url for the internet library and moves the credentials out of its
// host part (user up to the first ':', password up to the last '@'); a port
// stays in the URL. False when a part does not fit its buffer.
bool splitLibraryUrl(const char* url, LibraryUrl& parts);

}  // namespace vexa::net
