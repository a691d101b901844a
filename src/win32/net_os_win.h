#pragma once
// The download client's platform: WinSock 1.1 with window-message events and
// the internet library, both loaded from the system folder at their first use,
// and the few registry and file calls of its own.

#include "os/net_os.h"

namespace vexa::win32 {

// The process's one instance (it has no data: nothing to construct).
NetOs& netPlatform();

}  // namespace vexa::win32
