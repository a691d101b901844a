#pragma once
// The bytes the socket engine sends: the HTTP/1.0 request text, the form
// body of a post, the SOCKS4 CONNECT request, and the bypass list that
// decides whether a host is reached without the proxy.

#include <cstddef>
#include <cstdint>

namespace vexa::net {

// Appends to a buffer of fixed capacity; remembers when something did not fit
// instead of writing past the end.
struct TextWriter {
    char* data;
    size_t capacity;
    size_t length = 0;
    bool overflow = false;

    TextWriter(char* buffer, size_t bufferCapacity) : data(buffer), capacity(bufferCapacity) {
        if (capacity > 0) data[0] = '\0';
    }
    void add(char c);
    void add(const char* text);
};

// True when host ends with one of the ';'-separated entries of list, letter
// case aside, and the entry is the whole host or follows a '.'.
bool matchesBypassList(const char* list, const char* host);

// Appends the form encoding of text: lines of name=value joined by '&',
// letters and digits as they are, a blank as '+', every other byte as %XX.
void encodeFormBody(const char* text, TextWriter& out);

// The Accept header of every GET, of the socket engine and of the library path alike.
inline constexpr char kAcceptLine[] = "Accept: */*\r\n";

struct RequestLine {
    bool post = false;
    // "CONNECT host:port" to the HTTP proxy (with viaHttpProxy, for its
    // credentials); the server's own credentials and path are not sent.
    bool tunnel = false;
    bool viaHttpProxy = false;        // request line names the whole URL
    const char* host = "";
    uint16_t port = 0;                // named after the host when not 0
    const char* path = "";
    const char* user = "";            // server credentials, sent when both are set
    const char* password = "";
    const char* proxyUser = "";       // proxy credentials, sent through the HTTP proxy
    const char* proxyPassword = "";
    const char* postText = "";
};

// Writes the whole request (with the form body and its Content-Length in post
// mode, or the CONNECT request of a tunnel) into buffer. Returns its length, or -1 when it does not fit capacity
// or the credentials are too long to encode.
int32_t writeRequestText(const RequestLine& request, char* buffer, size_t capacity);

constexpr size_t kSocks4RequestSize = 9;
constexpr char kSocks4Version = 4;
// CONNECT to port of address (network byte order), with an empty user ID.
void writeSocks4Request(uint32_t address, uint16_t port, char* buffer);

}  // namespace vexa::net
