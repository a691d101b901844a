// The download client's exported entry points, t1 and t2, over the process's
// one DownloadClient. They are reached by name from outside, so they find the
// client through this file's storage rather than through a pointer of ours.

#include <new>

#include <windows.h>

#include "net/download.h"
#include "root/download_exports_win.h"
#include "root/exports_win.h"
#include "root/launch_state_win.h"
#include "win32/net_os_win.h"

namespace vexa::win32 {

namespace {

// Built at first use in zero-filled storage: the launcher runs no static
// constructors, and a statically initialised client would put its buffers
// (two of 30 KiB and the 1 MiB body block) into the file.
alignas(net::DownloadClient) unsigned char clientStorage[sizeof(net::DownloadClient)];
net::DownloadClient* client = nullptr;

}  // namespace

net::DownloadClient& exportedDownloadClient(Os& os) {
    if (client == nullptr) client = new (clientStorage) net::DownloadClient(os, netPlatform());
    return *client;
}

}  // namespace vexa::win32

extern "C" int32_t __stdcall t1(int32_t* cancelFlag, const char* url, const char* target, HWND notifyWindow,
                                int32_t* progressCounter, int32_t expectedSize, int32_t progressUnits,
                                uint32_t dosDate, uint32_t dosTime, char* diagnosticText) {
    vexa::LaunchState* state = vexa::g_launchState;
    if (state == nullptr || state->os == nullptr) return -1;
    vexa::net::DownloadRequest request;
    request.cancelFlag = cancelFlag;
    request.url = url;
    request.target = target;
    request.notifyWindow = notifyWindow;
    request.progressCounter = progressCounter;
    request.expectedSize = expectedSize;
    request.progressUnits = progressUnits;
    request.dosDate = static_cast<uint16_t>(dosDate);
    request.dosTime = static_cast<uint16_t>(dosTime);
    request.diagnosticText = diagnosticText;
    return vexa::net::download(vexa::win32::exportedDownloadClient(*state->os), request);
}

extern "C" int32_t __stdcall t2(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Before the first download there is no connection whose events could arrive.
    if (vexa::win32::client == nullptr) return 0;
    return vexa::net::handleSocketEvent(*vexa::win32::client, message, wParam, lParam);
}
