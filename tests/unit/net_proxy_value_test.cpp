#include <gtest/gtest.h>

#include <string>

#include "net/proxy_value.h"

using namespace vexa::net;

namespace {

struct ProxyValueCase {
    const char* value;
    const char* host;
    uint16_t port;
    bool socks;
};

TEST(ProxyServerValue, TakesTheFirstHttpOrSocksEntry) {
    const ProxyValueCase cases[] = {
        {"proxy:8080", "proxy", 8080, false},
        {"http://proxy:3128", "proxy", 3128, false},
        {"http=proxy:3128", "proxy", 3128, false},
        {"HTTP=Proxy:3128", "Proxy", 3128, false},
        {"http=http://p:1", "p", 1, false},
        {"socks=s:1080;http=h:8080", "s", 1080, true},
        {"ftp=f:21;http=h:8080;https=s:443;socks=k:1080", "h", 8080, false},
        {"https=s:443;http=h:81", "h", 81, false},
        {"http=h: 81", "h", 81, false},           // blanks before the number are skipped
        {"http=h:81x", "h", 81, false},
        {"http=h:-1", "h", 65535, false},         // the low 16 bits
        {"http=h:70000", "h", 4464, false},
        {"http=h:", "h", 0, false},
        {"http=h;socks=s:1", "h", 80, false},     // no port named: discovery's 80 stays
        {"http=", "", 80, false},
        {"proxy", "proxy", 80, false},
    };
    for (const auto& c : cases) {
        ProxySettings proxy;
        proxy.socksProxy = !c.socks;
        parseProxyServerValue(proxy, c.value);
        EXPECT_STREQ(proxy.proxyHost.c_str(), c.host) << c.value;
        EXPECT_EQ(proxy.proxyPort, c.port) << c.value;
        EXPECT_EQ(proxy.socksProxy, c.socks) << c.value;
    }
}

TEST(ProxyServerValue, WithoutHttpOrSocksEntryNothingChanges) {
    for (const char* value : {"https=s:443", "ftp=f:21;gopher=g:70", "x=y"}) {
        ProxySettings proxy;
        proxy.proxyHost.set("before");
        proxy.socksProxy = true;
        parseProxyServerValue(proxy, value);
        EXPECT_STREQ(proxy.proxyHost.c_str(), "before") << value;
        EXPECT_EQ(proxy.proxyPort, 80) << value;
        EXPECT_TRUE(proxy.socksProxy) << value;
    }
}

TEST(ProxyServerValue, AHostTooLongForItsFieldGivesNoProxy) {
    ProxySettings proxy;
    std::string value = "http=" + std::string(300, 'h') + ":8080";
    parseProxyServerValue(proxy, value.c_str());
    EXPECT_STREQ(proxy.proxyHost.c_str(), "");
}

TEST(BypassList, NormalisesSeparatorsWildcardsAndPorts) {
    const struct { const char* list; const char* normalised; } cases[] = {
        {"a.com b.org", "a.com;b.org"},
        {"*.a.com,*.b.org", ";;a.com;;;b.org"},
        {"a.com:8080\r\nb.org\tc.net", "a.com;;;;;;;b.org;c.net"},
        {"host:80x", "host;;;x"},
        {"*a.com", "*a.com"},               // '*' without '.' stays
        {"<local>", "<local>"},
        {"", ""},
        {"*", "*"},
        {"*.", ";;"},
    };
    for (const auto& c : cases) {
        char list[64];
        strcpy(list, c.list);
        normaliseBypassList(list);
        EXPECT_STREQ(list, c.normalised) << c.list;
    }
}

}  // namespace
