#pragma once
// The download client behind the exported t1 and t2 (declared in exports_win.h
// and below), for the launcher's own calls, which must share its transfer state.

#include <cstdint>

#include <windows.h>

#include "net/download.h"

namespace vexa::win32 {

// The process's one client; the first call builds it over os.
net::DownloadClient& exportedDownloadClient(Os& os);

}  // namespace vexa::win32

// Fetches or posts one URL (see net/download.h for the arguments); exported as _t1@40.
extern "C" int32_t __stdcall t1(int32_t* cancelFlag, const char* url, const char* target, HWND notifyWindow,
                                int32_t* progressCounter, int32_t expectedSize, int32_t progressUnits,
                                uint32_t dosDate, uint32_t dosTime, char* diagnosticText);
