#include "net/proxy_discovery.h"

#include <cstring>

#include "net/proxy_value.h"

namespace vexa::net {

namespace {

constexpr const char* kNetscapeProxyKey = "Software\\Netscape\\Netscape Navigator\\Proxy Information";
constexpr const char* kNetscapeServicesKey = "Software\\Netscape\\Netscape Navigator\\Services";
constexpr const char* kExplorerKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* kNetscapeOpenCommandKey = "NetscapeMarkup\\shell\\open\\command";
constexpr size_t kProxyServerRead = 512;
constexpr size_t kBypassRead = 1023;

// Reads through a scratch buffer, so that a failed read leaves the field as it was.
bool readText(Registry& os, RegistryRoot root, const char* key, const char* value, char* field, size_t readSize) {
    char scratch[kProxyServerRead + 512];
    // readSize bounds both the read and the copy, so it must not exceed the size of the caller's
    // field. The 1,023 bytes of kBypassRead still fit the 1,024 of scratch.
    if (readSize > sizeof scratch) readSize = sizeof scratch;
    scratch[0] = '\0';
    if (!os.readRegistryText(root, key, value, scratch, readSize)) return false;
    copyText(field, readSize, scratch);
    return true;
}

// An empty value name selects the key's default value.
bool readClassesDefault(Registry& os, const char* key, char* buffer, size_t capacity) {
    return readText(os, RegistryRoot::ClassesRoot, key, "", buffer, capacity);
}

bool readUserText(Registry& os, const char* key, const char* value, char* field, size_t readSize) {
    return readText(os, RegistryRoot::CurrentUser, key, value, field, readSize);
}

// Out of line: one copy for both branches of the Netscape registry reader.
__attribute__((noinline)) void readPort(Registry& os, const char* key, const char* value, ProxySettings& proxy) {
    uint32_t port = 0;
    if (os.readRegistryNumber(RegistryRoot::CurrentUser, key, value, port)) proxy.proxyPort = uint16_t(port);
}

bool manualSetting(Registry& os, const char* key) {
    uint32_t type = 0;
    return os.readRegistryNumber(RegistryRoot::CurrentUser, key, "Proxy Type", type) && type != 0;
}

// The launcher's own keys decide alone when "Lorvane\ProxyEnable" exists.
bool readLorvaneKeys(ProxySettings& proxy, Registry& os) {
    char enable[256];
    if (!readClassesDefault(os, "Lorvane\\ProxyEnable", enable, sizeof enable)) return false;
    // Any other first character sets no host but still returns true, so a value of 0 means no
    // proxy and the later sources are not asked.
    if (enable[0] == '1') {
        char server[kProxyServerRead];
        if (readClassesDefault(os, "Lorvane\\ProxyServer", server, sizeof server)) parseProxyServerValue(proxy, server);
    }
    return true;
}

void readNetscapeRegistry(ProxySettings& proxy, Registry& os) {
    if (!manualSetting(os, kNetscapeProxyKey)) return;
    if (readUserText(os, kNetscapeProxyKey, "HTTP_Proxy", proxy.proxyHost.buffer(), proxy.proxyHost.capacity()) &&
        !proxy.proxyHost.empty()) {
        readPort(os, kNetscapeProxyKey, "HTTP_ProxyPort", proxy);
        readUserText(os, kNetscapeProxyKey, "No_Proxy", proxy.bypassList.buffer(), kBypassRead);
        return;
    }
    if (readUserText(os, kNetscapeServicesKey, "SOCKS_Server", proxy.proxyHost.buffer(), proxy.proxyHost.capacity()) &&
        !proxy.proxyHost.empty()) {
        proxy.socksProxy = true;
        readPort(os, kNetscapeServicesKey, "SOCKS_ServerPort", proxy);
    }
}

void readExplorerSettings(ProxySettings& proxy, Registry& os) {
    uint32_t enabled = 0;
    if (!os.readRegistryNumber(RegistryRoot::CurrentUser, kExplorerKey, "ProxyEnable", enabled) || enabled == 0)
        return;
    char server[kProxyServerRead];
    if (readUserText(os, kExplorerKey, "ProxyServer", server, sizeof server)) parseProxyServerValue(proxy, server);
    readUserText(os, kExplorerKey, "ProxyOverride", proxy.bypassList.buffer(), kBypassRead);
}

// NETSCAPE.INI sits beside the program that opens Netscape's documents.
bool findNetscapeIni(Registry& os, char* path, size_t capacity) {
    char command[256];
    if (!readClassesDefault(os, kNetscapeOpenCommandKey, command, sizeof command) || command[0] == '\0')
        return false;
    // Keeps the folder with its backslash: C:\NETSCAPE\NETSCAPE.EXE gives keep 12 and the path
    // C:\NETSCAPE\NETSCAPE.INI, whose length must be 12 + 12 = 24 to be accepted. Without a
    // backslash, keep is 0 and the bare file name remains.
    const char* lastBackslash = std::strrchr(command, '\\');
    size_t keep = lastBackslash ? size_t(lastBackslash - command) + 1 : 0;
    command[keep] = '\0';
    copyText(path, capacity, command);
    return appendText(path, capacity, "NETSCAPE.INI") == keep + std::strlen("NETSCAPE.INI");
}

void readNetscapeIni(ProxySettings& proxy, Registry& os, const char* ini) {
    if (os.readProfileInt(ini, "Proxy Information", "Proxy Type", 0) == 0) return;
    os.readProfileText(ini, "Proxy Information", "HTTP_Proxy", "", proxy.proxyHost.buffer(), proxy.proxyHost.capacity());
    os.readProfileText(ini, "Proxy Information", "No_Proxy", "", proxy.bypassList.buffer(), proxy.bypassList.capacity());
    if (!proxy.proxyHost.empty()) {
        proxy.proxyPort = uint16_t(os.readProfileInt(ini, "Proxy Information", "Http_ProxyPort", 0));
        return;
    }
    // The host is known to be empty here, so its buffer can take the SOCKS name without losing
    // anything.
    os.readProfileText(ini, "Services", "SOCKS_Server", "", proxy.proxyHost.buffer(), proxy.proxyHost.capacity());
    if (!proxy.proxyHost.empty()) {
        proxy.socksProxy = true;
        proxy.proxyPort = uint16_t(os.readProfileInt(ini, "Services", "SOCKS_ServerPort", 0));
    }
}

}  // namespace

void discoverProxySettings(ProxySettings& proxy, Registry& os) {
    proxy.proxyPort = 80;
    proxy.proxyPassword.clear();
    proxy.proxyUser.clear();
    proxy.bypassList.clear();
    proxy.proxyHost.clear();
    readClassesDefault(os, "Lorvane\\ProxyUsername", proxy.proxyUser.buffer(), proxy.proxyUser.capacity());
    readClassesDefault(os, "Lorvane\\ProxyPassword", proxy.proxyPassword.buffer(), proxy.proxyPassword.capacity());
    if (readLorvaneKeys(proxy, os)) return;

    readNetscapeRegistry(proxy, os);
    if (proxy.proxyHost.empty()) readExplorerSettings(proxy, os);
    if (proxy.proxyHost.empty()) {
        char ini[256];
        if (findNetscapeIni(os, ini, sizeof ini)) readNetscapeIni(proxy, os, ini);
    }
    normaliseBypassList(proxy.bypassList.buffer());
}

}  // namespace vexa::net
