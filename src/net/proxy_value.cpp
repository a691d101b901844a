#include "net/proxy_value.h"

#include <cstring>
#include <strings.h>

#include "base/decimal_text.h"
#include "net/request_url.h"

namespace vexa::net {

void parseProxyServerValue(ProxySettings& proxy, const char* value) {
    // A value without any '=' reads as if "http=" stood in front of it.
    const char* entry = nullptr;
    bool socks = false;
    if (std::strchr(value, '=') == nullptr) {
        entry = value;
    } else {
        for (const char* p = value; *p != '\0'; ++p) {
            if (strncasecmp(p, "http=", 5) == 0) { entry = p + 5; break; }
            if (strncasecmp(p, "socks=", 6) == 0) { entry = p + 6; socks = true; break; }
        }
        if (entry == nullptr) return;
    }
    proxy.socksProxy = socks;
    if (strncasecmp(entry, kHttpScheme, 7) == 0) entry += 7;

    size_t hostLength = std::strcspn(entry, ":;");
    if (entry[hostLength] == ':') proxy.proxyPort = uint16_t(parseDecimal(entry + hostLength + 1));
    // A host that does not fit is dropped rather than cut into another name.
    if (hostLength >= proxy.proxyHost.capacity()) {
        proxy.proxyHost.clear();
        return;
    }
    std::memcpy(proxy.proxyHost.buffer(), entry, hostLength);
    proxy.proxyHost.buffer()[hostLength] = '\0';
}

void normaliseBypassList(char* list) {
    for (size_t i = 0; list[i] != '\0'; ++i) {
        char c = list[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            list[i] = ';';
        } else if (c == '*' && list[i + 1] == '.') {
            // Removed characters become ';' as well: "*.a.b:80" turns into ";;a.b;;;", and
            // matchesBypassList passes over the empty entries.
            list[i] = ';';
            list[++i] = ';';
        } else if (c == ':') {
            list[i] = ';';
            while (list[i + 1] >= '0' && list[i + 1] <= '9') list[++i] = ';';
        }
    }
}

}  // namespace vexa::net
