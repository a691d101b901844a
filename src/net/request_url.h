#pragma once
// The two ways the client takes a URL apart: the socket engine's own reading
// (scheme, credentials, host, path) and the internet library's copy with the
// credentials cut out.

#include <cstddef>

#include "base/fixed_text.h"

namespace vexa::net {

struct RequestUrl {
    FixedText<256> host;
    FixedText<256> path;          // without the '/' that ends the host part
    FixedText<256> user;
    FixedText<256> password;
};

enum class UrlVerdict {
    Accepted,
    UnknownScheme,                // neither "http://" nor "ftp://"
    TooLong,                      // a part does not fit its 255 characters
};

// Reads an "http://" or "ftp://" URL (any letter case; both are fetched with
// HTTP). The host part may begin with user, ':', password and '@'; a password
// may hold '@'. URLs carry no port, so a ':' only ever ends a user name.
UrlVerdict parseRequestUrl(const char* url, RequestUrl& parts);

struct LibraryUrl {
    FixedText<256> url;           // the URL without its credentials
    FixedText<256> user;
    FixedText<256> password;
};

// Copies url for the internet library and moves the credentials out of it:
// a ':' after position 5 ends a user name, an '@' a password, and each takes
// the text after the last '/' copied so far with it. False when a part does
// not fit its buffer.
bool splitLibraryUrl(const char* url, LibraryUrl& parts);

}  // namespace vexa::net
