#pragma once
// The redirect rule of both download paths: 301, 302, 303, 307 and 308 are
// followed to their Location, at most kRedirectLimit times a call, and never
// from https:// to http://, where the rest would travel unprotected.

#include <cstddef>

#include "net/transfer_state.h"

namespace vexa::net {

inline bool isRedirectStatus(unsigned code) { return (code >= 301 && code <= 303) || code == 307 || code == 308; }

// The next URL, from the Location in transfer.location resolved against url,
// into transfer.redirectUrl (url may be that buffer), with the hop counted.
// False, with kStatusRedirectRefused and its line ("Redirect=too many",
// "Redirect=location", "Redirect=https to http"), when it is not followed.
bool takeRedirectHop(TransferState& transfer, const char* url);

}  // namespace vexa::net
