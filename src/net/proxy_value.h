#pragma once
// Reading proxy settings as the browsers store them.

#include "net/transfer_state.h"

namespace vexa::net {

// Takes host, port and kind from a proxy-server text: entries such as
// "ftp=h:21;http=h:8080;socks=h:1080" (the first http or socks entry counts)
// or a bare "host:port", which means an HTTP proxy.
void parseProxyServerValue(ProxySettings& proxy, const char* value);

// Rewrites a bypass list in place into ';'-separated host suffixes: every
// separator becomes ';', and so do a leading "*." and a ":port".
void normaliseBypassList(char* list);

}  // namespace vexa::net
