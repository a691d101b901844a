#pragma once
// Downloading through the system internet library, bound at run time from the
// system folder; it applies the system's own proxy settings.

#include "net/download.h"

namespace vexa::net {

// Loads WININET.DLL, looks up its eight entry points and, only when all are
// found, opens an internet handle (which may still come back null) and gives
// it the call's deadlines as its connect, send and receive time-outs.
void bindInternetLibrary(DownloadClient& client);

enum class LibraryOutcome {
    Done,          // the call ends with status: 0 with the body (or what a cancel left of it)
                   // in the file, or a failure of the body or a time-out (the file deleted)
    Failed,        // the library could not fetch it; the internet handle is closed for good
    NotTried,      // the URL or its credentials do not fit the library's buffers
};

// Fetches request.url into the open output file through the internet handle.
LibraryOutcome downloadThroughLibrary(DownloadClient& client, const DownloadRequest& request);

}  // namespace vexa::net
