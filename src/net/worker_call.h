#pragma once
// A platform call that may block for long (a name lookup, a call of the
// internet library) runs on the worker thread while the caller's window keeps
// answering, and is given up when its deadline passes or the cancel flag is
// set: then the wait ends at once, and the call runs on until it returns by
// itself, writing only into its own context, which outlives it.

#include <cstdint>

#include "net/download.h"

namespace vexa::net {

// True when work(context) has returned. False when it was given up; past the
// deadline the transfer then fails with kStatusTimedOut. Without a worker
// thread the call runs on the caller's thread instead.
bool runOnWorker(DownloadClient& client, void (*work)(void*), void* context, uint32_t deadline);

}  // namespace vexa::net
