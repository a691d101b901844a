// The download client's exported entry points, t1 and t2, over the process's
// one DownloadClient, which the exported record names.

#include <new>

#include <windows.h>

#include "net/download.h"
#include "root/exports_win.h"
#include "win32/net_os_win.h"

namespace vexa::root {

ExportedRecord exported;

namespace {

// Built at first use in zero-filled storage: the launcher runs no static
// constructors, and a statically initialised client would put its buffers
// (two of 30 KiB and the 1 MiB body block) into the file.
alignas(net::DownloadClient) unsigned char clientStorage[sizeof(net::DownloadClient)];

}  // namespace

net::DownloadClient& exportedDownloadClient() {
    if (exported.downloadClient == nullptr)
        exported.downloadClient = new (clientStorage) net::DownloadClient(*exported.platform, win32::netPlatform());
    return *exported.downloadClient;
}

}  // namespace vexa::root

extern "C" int32_t __stdcall t1(int32_t* cancelFlag, const char* url, const char* target, HWND notifyWindow,
                                int32_t* progressCounter, int32_t expectedSize, int32_t progressUnits,
                                uint32_t dosDate, uint32_t dosTime, char* diagnosticText) {
    if (vexa::root::exported.platform == nullptr) return -1;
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
    return vexa::net::download(vexa::root::exportedDownloadClient(), request);
}

extern "C" int32_t __stdcall t2(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Before the first download there is no connection whose events could arrive.
    if (vexa::root::exported.downloadClient == nullptr) return 0;
    return vexa::net::handleSocketEvent(*vexa::root::exported.downloadClient, message, wParam, lParam);
}
