#include "net/request_url.h"

#include <cstring>
#include <strings.h>

namespace vexa::net {

namespace {

constexpr size_t kFieldLimit = 255;
constexpr size_t kTokenLimit = 511;

size_t schemeLength(const char* url) {
    if (strncasecmp(url, "ftp://", 6) == 0) return 6;
    if (strncasecmp(url, "http://", 7) == 0) return 7;
    return 0;
}

// The characters collected since the last separator.
struct Token {
    char text[kTokenLimit + 1] = {};
    size_t length = 0;
    bool overflow = false;

    void add(char c) {
        if (length == kTokenLimit) { overflow = true; return; }
        text[length++] = c;
        text[length] = '\0';
    }
    // Moves the token into field; false when it is longer than a field holds.
    bool moveTo(FixedText<256>& field) {
        bool fits = length <= kFieldLimit;
        if (fits) field.set(text);
        length = 0;
        text[0] = '\0';
        return fits;
    }
};

}  // namespace

UrlVerdict parseRequestUrl(const char* url, RequestUrl& parts) {
    parts = RequestUrl{};
    size_t start = url ? schemeLength(url) : 0;
    if (start == 0) return UrlVerdict::UnknownScheme;

    Token token;
    bool fits = true;
    bool colonTaken = false;
    bool passwordTaken = false;
    bool pathBegun = false;
    for (const char* p = url + start; *p != '\0'; ++p) {
        token.add(*p);
        char next = p[1];
        if (next == ':' && !colonTaken) {
            fits &= token.moveTo(parts.user);
            colonTaken = true;
            ++p;
        } else if (next == '@' && colonTaken && !pathBegun) {
            if (passwordTaken) {
                // A second '@' belongs to the password: "p@ss".
                size_t addedLength = 1 + token.length;
                fits &= parts.password.size() + addedLength <= kFieldLimit;
                parts.password.appendChar('@');
                parts.password.append(token.text);
                token.length = 0;
                token.text[0] = '\0';
            } else {
                fits &= token.moveTo(parts.password);
                passwordTaken = true;
            }
            ++p;
        } else if (next == '/' && !pathBegun) {
            fits &= token.moveTo(parts.host);
            pathBegun = true;
            ++p;
        }
    }
    if (token.overflow) fits = false;
    fits &= token.moveTo(pathBegun ? parts.path : parts.host);
    return fits ? UrlVerdict::Accepted : UrlVerdict::TooLong;
}

bool splitLibraryUrl(const char* url, LibraryUrl& parts) {
    parts = LibraryUrl{};
    char* out = parts.url.buffer();
    size_t length = 0;
    size_t afterLastSlash = 0;
    for (size_t i = 0; url[i] != '\0'; ++i) {
        char c = url[i];
        if ((c == ':' && i > 5) || c == '@') {
            out[length] = '\0';
            FixedText<256>& field = c == ':' ? parts.user : parts.password;
            field.set(out + afterLastSlash);
            length = afterLastSlash;
            continue;
        }
        if (length == kFieldLimit) return false;
        out[length++] = c;
        if (c == '/') afterLastSlash = length;
    }
    out[length] = '\0';
    return true;
}

}  // namespace vexa::net
