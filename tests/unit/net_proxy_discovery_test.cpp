// Proxy discovery over the four sources, in their order.
#include <gtest/gtest.h>

#include <functional>

#include "fake_net_os/fake_net_os.h"
#include "net/proxy_discovery.h"

using namespace vexa;
using namespace vexa::net;
using vexa::test::FakeNetOs;
using vexa::test::FakeOs;

namespace {

constexpr const char* kNetscapeProxy = "Software\\Netscape\\Netscape Navigator\\Proxy Information";
constexpr const char* kNetscapeServices = "Software\\Netscape\\Netscape Navigator\\Services";
constexpr const char* kExplorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* kIni = "C:\\Netscape\\Program\\NETSCAPE.INI";

struct Sources {
    FakeOs os;
    FakeNetOs net;
    void lorvane(const char* key, const char* text) {
        os.setRegistry(RegistryRoot::ClassesRoot, std::string("Lorvane\\") + key, "", text);
    }
    void user(const char* key, const char* value, const char* text) {
        os.setRegistry(RegistryRoot::CurrentUser, key, value, text);
    }
    void number(const char* key, const char* value, uint32_t n) {
        os.registryNumbers[std::string("HKCU\\") + key + "|" + value] = n;
    }
    void explorer(const char* server, const char* override = "") {
        number(kExplorer, "ProxyEnable", 1);
        user(kExplorer, "ProxyServer", server);
        user(kExplorer, "ProxyOverride", override);
    }
    void netscapeIni(const char* text) {
        os.setRegistry(RegistryRoot::ClassesRoot, "NetscapeMarkup\\shell\\open\\command", "",
                       "C:\\Netscape\\Program\\netscape.exe -h \"%1\"");
        os.setIni(kIni, text);
    }
};

// The expected result of one set-up. Where no source names a host, the rows expect an empty host,
// port 80 and no SOCKS.
struct DiscoveryCase {
    const char* name;
    std::function<void(Sources&)> setUp;
    const char* host;
    uint16_t port;
    bool socks;
    const char* bypass;
};

TEST(ProxyDiscovery, FirstSourceThatNamesAHostWins) {
    const DiscoveryCase cases[] = {
        {"nothing anywhere", [](Sources&) {}, "", 80, false, ""},
        {"Lorvane off overrides the browsers",
         [](Sources& s) { s.lorvane("ProxyEnable", "0"); s.lorvane("ProxyServer", "lp:1"); s.explorer("ie:2"); },
         "", 80, false, ""},
        {"Lorvane on, bare host and port",
         [](Sources& s) { s.lorvane("ProxyEnable", "1"); s.lorvane("ProxyServer", "lp:8080"); s.explorer("ie:2", "a.com"); },
         "lp", 8080, false, ""},
        {"Lorvane on, no bypass normalising",
         [](Sources& s) { s.lorvane("ProxyEnable", "1yes"); s.lorvane("ProxyServer", "socks=ls:1080;http=h:1"); },
         "ls", 1080, true, ""},
        {"Netscape manual HTTP proxy: Explorer not read",
         [](Sources& s) {
             s.number(kNetscapeProxy, "Proxy Type", 1);
             s.user(kNetscapeProxy, "HTTP_Proxy", "np");
             s.number(kNetscapeProxy, "HTTP_ProxyPort", 3128);
             s.user(kNetscapeProxy, "No_Proxy", "*.local, intranet:80");
             s.explorer("ie:2", "other.com");
         },
         "np", 3128, false, ";;local;;intranet;;;"},
        {"Netscape SOCKS server",
         [](Sources& s) {
             s.number(kNetscapeProxy, "Proxy Type", 1);
             s.user(kNetscapeServices, "SOCKS_Server", "ns");
             s.number(kNetscapeServices, "SOCKS_ServerPort", 1080);
         },
         "ns", 1080, true, ""},
        {"Netscape not manual: Explorer",
         [](Sources& s) {
             s.number(kNetscapeProxy, "Proxy Type", 0);
             s.user(kNetscapeProxy, "HTTP_Proxy", "np");
             s.explorer("ftp=f:21;http=ie:8080;https=s:443;socks=k:1080", "*.corp.test;<local>");
         },
         "ie", 8080, false, ";;corp.test;<local>"},
        {"Explorer disabled: NETSCAPE.INI",
         [](Sources& s) {
             s.number(kExplorer, "ProxyEnable", 0);
             s.user(kExplorer, "ProxyServer", "ie:1");
             s.netscapeIni("[Proxy Information]\nProxy Type=1\nHTTP_Proxy=inip\nHttp_ProxyPort=8000\nNo_Proxy=a.com b.com\n");
         },
         "inip", 8000, false, "a.com;b.com"},
        {"NETSCAPE.INI SOCKS server",
         [](Sources& s) { s.netscapeIni("[Proxy Information]\nProxy Type=2\n[Services]\nSOCKS_Server=inis\nSOCKS_ServerPort=1081\n"); },
         "inis", 1081, true, ""},
        {"NETSCAPE.INI manual without servers",
         [](Sources& s) { s.netscapeIni("[Proxy Information]\nProxy Type=1\n"); },
         "", 80, false, ""},
        {"Explorer https only: bypass list kept for a later source",
         [](Sources& s) {
             s.explorer("https=s:443", "keep.me");
             s.netscapeIni("[Proxy Information]\nProxy Type=0\n");
         },
         "", 80, false, "keep.me"},
    };
    for (const auto& c : cases) {
        Sources sources;
        c.setUp(sources);
        ProxySettings proxy;
        discoverProxySettings(proxy, sources.os);
        EXPECT_STREQ(proxy.proxyHost.c_str(), c.host) << c.name;
        EXPECT_EQ(proxy.proxyPort, c.port) << c.name;
        EXPECT_EQ(proxy.socksProxy, c.socks) << c.name;
        EXPECT_STREQ(proxy.bypassList.c_str(), c.bypass) << c.name;
    }
}

TEST(ProxyDiscovery, LorvaneCredentialsAreReadInEveryCase) {
    Sources s;
    s.lorvane("ProxyUsername", "user");
    s.lorvane("ProxyPassword", "pass");
    s.explorer("ie:2");
    ProxySettings proxy;
    proxy.proxyHost.set("stale");
    discoverProxySettings(proxy, s.os);
    EXPECT_STREQ(proxy.proxyUser.c_str(), "user");
    EXPECT_STREQ(proxy.proxyPassword.c_str(), "pass");
    EXPECT_STREQ(proxy.proxyHost.c_str(), "ie");
}

TEST(ProxyDiscovery, OverlongValuesAreCutToTheirFields) {
    Sources s;
    s.lorvane("ProxyUsername", std::string(100, 'u').c_str());
    s.explorer("ie:2", std::string(2000, 'b').c_str());
    ProxySettings proxy;
    discoverProxySettings(proxy, s.os);
    EXPECT_EQ(proxy.proxyUser.size(), 63u);
    EXPECT_EQ(proxy.bypassList.size(), 1022u);
}

}  // namespace
