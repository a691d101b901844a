#include <gtest/gtest.h>

#include <string>

#include "net/base64.h"
#include "net/request_text.h"

using namespace vexa::net;

namespace {

std::string request(const RequestLine& line) {
    static char buffer[30720];
    int32_t length = writeRequestText(line, buffer, sizeof buffer);
    return length < 0 ? "<refused>" : std::string(buffer, size_t(length));
}

std::string formBody(const char* text) {
    char buffer[4096];
    TextWriter out(buffer, sizeof buffer);
    encodeFormBody(text, out);
    return buffer;
}

TEST(Base64, EncodesCredentials) {
    const struct { const char* user; const char* password; const char* encoded; } cases[] = {
        {"Aladdin", "open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"a", "b", "YTpi"},
        {"ab", "c", "YWI6Yw=="},
        {"ab", "cd", "YWI6Y2Q="},
        {"", "", "Og=="},
        {"\xff", "\xfe", "/zr+"},
    };
    for (const auto& c : cases) {
        char out[64];
        ASSERT_TRUE(encodeCredentials(c.user, c.password, out, sizeof out));
        EXPECT_STREQ(out, c.encoded) << c.user;
    }
}

TEST(Base64, RefusesTextThatDoesNotFit) {
    char out[256];
    std::string user(94, 'u'), password(94, 'p');  // 189 characters: 252 of base64
    EXPECT_TRUE(encodeCredentials(user.c_str(), password.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out).size(), 252u);
    std::string longer(97, 'p');                   // 192 characters: 256 of base64
    EXPECT_FALSE(encodeCredentials(user.c_str(), longer.c_str(), out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST(BypassList, MatchesWholeNamesAndDomainSuffixes) {
    const struct { const char* list; const char* host; bool matches; } cases[] = {
        {"example.com", "example.com", true},
        {"example.com", "www.EXAMPLE.com", true},
        {"EXAMPLE.COM", "a.b.example.com", true},
        {"example.com", "badexample.com", false},
        {"example.com", "example.com.evil", false},
        {"www.example.com", "example.com", false},
        {";;a.org;;example.com;", "x.example.com", true},
        {"", "example.com", false},
        {";;;", "example.com", false},
        {"*", "example.com", false},           // no wildcards
        {"<local>", "intranet", false},
        {"127.0.0.20", "127.0.0.20", true},
        {"0.0.20", "127.0.0.20", true},       // a plain suffix after a '.'
    };
    for (const auto& c : cases) EXPECT_EQ(matchesBypassList(c.list, c.host), c.matches) << c.list << " / " << c.host;
}

TEST(FormBody, JoinsFieldsAndEscapesTheRest) {
    const struct { const char* text; const char* body; } cases[] = {
        {"", ""},
        {"a=1\r\nb=x y", "a=1&b=x+y"},
        {"a=1\rb=2", "a=1&b=2"},
        {"a=1\r\n", "a=1"},                              // a break at the end writes nothing
        {"a=1\r\ncontinued\r\nb=2", "a=1%0D%0Acontinued&b=2"},
        {"a=x=y\r\nb=1=2", "a=x%3Dy&b=1%3D2"},          // only each field's first '=' stays
        {"name  =v\r\nnext   =w", "name++=v&next+++=w"},
        {"a=1\r\ntwo words=v", "a=1%0D%0Atwo+words%3Dv"},   // a blank, then not '=': a value line
        {"a=1\r\nb   =v", "a=1&b+++=v"},
        {"a=b\nc=d", "a=b%0Ac%3Dd"},                      // a lone LF is no line break
        {"x-y.z_w*~", "x%2Dy%2Ez%5Fw%2A%7E"},
        {"\xe9\x80", "%E9%80"},
        {"=lead", "=lead"},
    };
    for (const auto& c : cases) EXPECT_EQ(formBody(c.text), c.body) << c.text;
}

TEST(RequestText, GetDirectAndThroughTheProxy) {
    RequestLine line;
    line.host = "h";
    line.path = "dir/file";
    EXPECT_EQ(request(line), "GET /dir/file HTTP/1.0\r\nAccept: */*\r\nHost: h\r\n\r\n");
    line.viaHttpProxy = true;
    EXPECT_EQ(request(line), "GET http://h/dir/file HTTP/1.0\r\nAccept: */*\r\nHost: h\r\n\r\n");
}

TEST(RequestText, CredentialsForServerAndProxy) {
    RequestLine line;
    line.host = "h";
    line.path = "";
    line.user = "u";
    line.password = "p";
    line.proxyUser = "pu";
    line.proxyPassword = "pp";
    // The proxy's credentials only go through the HTTP proxy.
    EXPECT_EQ(request(line), "GET / HTTP/1.0\r\nAuthorization: Basic dTpw\r\nAccept: */*\r\nHost: h\r\n\r\n");
    line.viaHttpProxy = true;
    EXPECT_EQ(request(line),
              "GET http://h/ HTTP/1.0\r\nAuthorization: Basic dTpw\r\nProxy-Authorization: Basic cHU6cHA=\r\n"
              "Accept: */*\r\nHost: h\r\n\r\n");
    line.password = "";  // a user without password sends no Authorization
    line.proxyPassword = "";
    EXPECT_EQ(request(line),
              "GET http://h/ HTTP/1.0\r\nProxy-Authorization: Basic cHU6\r\nAccept: */*\r\nHost: h\r\n\r\n");
}

TEST(RequestText, PostFillsInTheContentLength) {
    RequestLine line;
    line.post = true;
    line.host = "h";
    line.path = "form";
    line.postText = "a=1\r\nb=x y";
    const char* head = "POST /form HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n";
    EXPECT_EQ(request(line), std::string(head) + "Content-Length:     9\r\nHost: h\r\n\r\na=1&b=x+y");
    line.postText = "";
    EXPECT_EQ(request(line), std::string(head) + "Content-Length:     0\r\nHost: h\r\n\r\n");
}

TEST(RequestText, RefusesARequestThatDoesNotFit) {
    RequestLine line;
    line.post = true;
    line.host = "h";
    // Every '-' takes three bytes: 10,300 of them need 30,900 bytes of body.
    std::string text(10300, '-');
    line.postText = text.c_str();
    EXPECT_TRUE(request(line) == "<refused>");
    std::string fits(10000 - 60, '-');
    line.postText = fits.c_str();
    std::string sent = request(line);
    ASSERT_NE(sent, "<refused>");
    EXPECT_NE(sent.find("Content-Length: 29820\r\n"), std::string::npos);
    EXPECT_EQ(sent.size() - sent.find("\r\n\r\n") - 4, 29820u);
}

TEST(Socks4, NineByteConnectRequest) {
    char buffer[9];
    uint32_t address;
    const unsigned char bytes[4] = {127, 0, 0, 20};
    memcpy(&address, bytes, 4);
    writeSocks4Request(address, 80, buffer);
    EXPECT_EQ(std::string(buffer, 9), std::string("\x04\x01\x00\x50\x7f\x00\x00\x14\x00", 9));
    writeSocks4Request(address, 8080, buffer);
    EXPECT_EQ(std::string(buffer, 4), std::string("\x04\x01\x1f\x90", 4));
}

}  // namespace
