// The progress window's dialog procedure: every message goes to the portable
// handlers; socket events go on to the download client's t2.

#include "root/exports_win.h"
#include "root/launch_state_win.h"
#include "win32/win32_os.h"
#include "run/progress_window.h"

extern "C" INT_PTR CALLBACK ProgressDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    vexa::LaunchState* state = vexa::g_launchState;
    if (!state) return FALSE;
    switch (message) {
        case WM_INITDIALOG:
            vexa::OnProgressDialogInit(*state, window);
            return TRUE;
        case WM_COMMAND:
            vexa::OnProgressCommand(*state, LOWORD(wParam));
            return FALSE;
        case WM_TIMER:
            vexa::OnProgressTimer(*state, window, wParam);
            return FALSE;
        case vexa::kSocketEventMessage:
            t2(vexa::kSocketEventMessage, wParam, lParam);
            return FALSE;
    }
    return FALSE;
}
