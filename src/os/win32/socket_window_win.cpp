// The hidden window of a download that runs without a progress window: it
// only passes socket events on to the download client.

#include "os/win32/exports_win.h"
#include "os/win32/win32_os.h"

namespace vexa {

namespace {

constexpr char kClassName[] = "VexaSocketEvents";

LRESULT CALLBACK SocketEventProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSocketEventMessage) {
        t2(kSocketEventMessage, wParam, lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// A plain hidden pop-up rather than a message-only window: Windows 9x has no
// HWND_MESSAGE parent.
WindowHandle Win32Os::createSocketEventWindow() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = SocketEventProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);   // fails harmlessly when already registered
    return CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
}

}  // namespace vexa
