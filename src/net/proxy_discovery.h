#pragma once
// Finding the proxy once per process: the launcher's own keys, then Netscape
// Navigator's registry, Internet Explorer's settings and NETSCAPE.INI. The
// first source that names a proxy host wins.

#include "net/transfer_state.h"
#include "os/net_os.h"
#include "os/registry.h"

namespace vexa::net {

void discoverProxySettings(ProxySettings& proxy, Registry& os);

}  // namespace vexa::net
