// Stands in for the download client's exports until download_exports_win.cpp
// exists: socket events are ignored.

#include "os/win32/exports_win.h"

extern "C" int32_t __stdcall t2(uint32_t, uintptr_t, intptr_t) { return 0; }
