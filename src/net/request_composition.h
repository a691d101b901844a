#pragma once
// From a URL to an open connection with the request waiting in requestBuffer:
// directly, through the HTTP proxy, or through SOCKS4 after its handshake.

#include "net/download.h"

namespace vexa::net {

// True when the connection is open and the request text waits to be sent,
// with status 0. False when the URL is not accepted (status unchanged: an
// unknown scheme, a part longer than 255 characters, or a request that does
// not fit the buffer), when an error was recorded in status, or when the
// cancel flag was set. postText is read only when post is set.
bool composeRequest(DownloadClient& client, const char* url, const char* postText, bool post);

}  // namespace vexa::net
