// The hidden window of a download that runs without a progress window: it
// only passes socket events on to the handler the composition root gave.

#include "win32/win32_os.h"

namespace vexa {

namespace {

constexpr char kClassName[] = "VexaSocketEvents";

using SocketEventCall = decltype(WindowProcedures::socketEvent);

// The handler comes as the window's creation parameter and stays in its user data.
LRESULT CALLBACK SocketEventProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    } else if (message == kSocketEventMessage) {
        auto handler = reinterpret_cast<SocketEventCall>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (handler) handler(message, wParam, lParam);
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
    return CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                           reinterpret_cast<void*>(procedures_.socketEvent));
}

}  // namespace vexa
