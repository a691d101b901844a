#include <gtest/gtest.h>

#include <string>

#include "net/request_url.h"

using vexa::net::LibraryUrl;
using vexa::net::parseRequestUrl;
using vexa::net::RequestUrl;
using vexa::net::splitLibraryUrl;
using vexa::net::UrlVerdict;

namespace {

struct RequestUrlCase {
    const char* url;
    UrlVerdict verdict;
    const char* host;
    const char* path;
    const char* user;
    const char* password;
    uint16_t port = 0;
};

TEST(RequestUrl, TakesTheUrlApart) {
    const RequestUrlCase cases[] = {
        {"http://h/dir/file", UrlVerdict::Accepted, "h", "dir/file", "", ""},
        {"HTTP://h/x", UrlVerdict::Accepted, "h", "x", "", ""},
        {"FtP://h/x", UrlVerdict::Accepted, "h", "x", "", ""},
        {"http://h/", UrlVerdict::Accepted, "h", "", "", ""},
        {"http://h", UrlVerdict::Accepted, "h", "", "", ""},
        {"http://u:p@h/f", UrlVerdict::Accepted, "h", "f", "u", "p"},
        {"http://u:p@ss@h/f", UrlVerdict::Accepted, "h", "f", "u", "p@ss"},
        {"http://u:a@b@c@h/f", UrlVerdict::Accepted, "h", "f", "u", "a@b@c"},
        // No ':' before the '@': no credentials, the '@' stays in the host.
        {"http://user@h/f", UrlVerdict::Accepted, "user@h", "f", "", ""},
        // An '@' in the path is part of the path.
        {"http://h/a@b", UrlVerdict::Accepted, "h", "a@b", "", ""},
        {"http://", UrlVerdict::Accepted, "", "", "", ""},
        {"", UrlVerdict::UnknownScheme, "", "", "", ""},
        {"hTTps://u:p@h:8443/x", UrlVerdict::Accepted, "h", "x", "u", "p", 8443},
        {"file://h/x", UrlVerdict::UnknownScheme, "", "", "", ""},
        {"http:/h/x", UrlVerdict::UnknownScheme, "", "", "", ""},
        // A port after the host, with or without credentials before it.
        {"http://h:8080/redist.exe", UrlVerdict::Accepted, "h", "redist.exe", "", "", 8080},
        {"http://u:p@h:81/f", UrlVerdict::Accepted, "h", "f", "u", "p", 81},
        {"http://u:p@ss@h:65535", UrlVerdict::Accepted, "h", "", "u", "p@ss", 65535},
        {"http://user@h:81/f", UrlVerdict::Accepted, "user@h", "f", "", "", 81},
        {"http://h:/f", UrlVerdict::Accepted, "h", "f", "", ""},
        // Credentials end at the host's last '@', whatever they hold.
        {"http://bob:s3cr?et@h/f.exe", UrlVerdict::Accepted, "h", "f.exe", "bob", "s3cr?et"},
        {"http://bob:a b#c@h/f", UrlVerdict::Accepted, "h", "f", "bob", "a b#c"},
        // A ':' in the path is part of the path.
        {"http://h/a:b", UrlVerdict::Accepted, "h", "a:b", "", ""},
        {"http://h:0/f", UrlVerdict::BadPort, "", "", "", ""},
        {"http://h:65536/f", UrlVerdict::BadPort, "", "", "", ""},
        {"http://h:8o/f", UrlVerdict::BadPort, "", "", "", ""},
        {"http://h:-1/f", UrlVerdict::BadPort, "", "", "", ""},
        {"http://u:p@h:x/f", UrlVerdict::BadPort, "", "", "u", "p"},
    };
    for (const auto& c : cases) {
        RequestUrl parts;
        EXPECT_EQ(parseRequestUrl(c.url, parts), c.verdict) << c.url;
        EXPECT_STREQ(parts.host.c_str(), c.host) << c.url;
        EXPECT_STREQ(parts.path.c_str(), c.path) << c.url;
        EXPECT_STREQ(parts.user.c_str(), c.user) << c.url;
        EXPECT_STREQ(parts.password.c_str(), c.password) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.secure, c.url[4] == 's' || c.url[4] == 'S') << c.url;
    }
}

TEST(RequestUrl, RefusesPartsLongerThan255) {
    std::string name255(255, 'a');
    std::string name256(256, 'a');
    RequestUrl parts;
    EXPECT_EQ(parseRequestUrl(("http://" + name255 + "/" + name255).c_str(), parts), UrlVerdict::Accepted);
    EXPECT_EQ(parts.host.size(), 255u);
    EXPECT_EQ(parts.path.size(), 255u);
    const std::string tooLong[] = {
        "http://" + name256 + "/x",
        "http://h/" + name256,
        "http://" + name256 + ":p@h/x",
        "http://u:" + name256 + "@h/x",
        "http://u:" + name255 + "@x@h/x",     // the second '@' makes it 257
        "http://h/" + std::string(5000, 'p'),
    };
    for (const auto& url : tooLong) EXPECT_EQ(parseRequestUrl(url.c_str(), parts), UrlVerdict::TooLong) << url.size();
    EXPECT_EQ(parseRequestUrl(("http://" + name256).c_str(), parts), UrlVerdict::TooLong);
}

struct LibraryUrlCase {
    const char* url;
    const char* stripped;
    const char* user;
    const char* password;
};

TEST(LibraryUrl, MovesTheCredentialsOut) {
    const LibraryUrlCase cases[] = {
        {"http://u:p@h/f", "http://h/f", "u", "p"},
        {"ftp://user:secret@host/dir/f", "ftp://host/dir/f", "user", "secret"},
        {"http://h/dir/file", "http://h/dir/file", "", ""},
        {"http://h", "http://h", "", ""},
        {"HTTP://u:p@h", "HTTP://h", "u", "p"},
        {"", "", "", ""},
        // A port stays in the URL; it is no user name.
        {"http://h:8080/redist.exe", "http://h:8080/redist.exe", "", ""},
        {"http://u:p@h:8080/f", "http://h:8080/f", "u", "p"},
        {"http://bob:s3cr?et@h/f", "http://h/f", "bob", "s3cr?et"},
        {"http://u:p@ss@h/f", "http://h/f", "u", "p@ss"},
        // Without a ':' the text before the '@' is a password alone (no header).
        {"http://user@h/f", "http://h/f", "", "user"},
        // '@' and ':' in the path stay.
        {"http://h/a@b:c", "http://h/a@b:c", "", ""},
    };
    for (const auto& c : cases) {
        LibraryUrl parts;
        ASSERT_TRUE(splitLibraryUrl(c.url, parts)) << c.url;
        EXPECT_STREQ(parts.url.c_str(), c.stripped) << c.url;
        EXPECT_STREQ(parts.user.c_str(), c.user) << c.url;
        EXPECT_STREQ(parts.password.c_str(), c.password) << c.url;
    }
}

TEST(LibraryUrl, RefusesAUrlLongerThanItsBuffer) {
    LibraryUrl parts;
    EXPECT_TRUE(splitLibraryUrl(("http://h/" + std::string(246, 'x')).c_str(), parts));
    EXPECT_FALSE(splitLibraryUrl(("http://h/" + std::string(247, 'x')).c_str(), parts));
    // Credentials do not count: they leave the URL.
    EXPECT_TRUE(splitLibraryUrl(("http://u:p@h/" + std::string(246, 'x')).c_str(), parts));
}

}  // namespace
