// The progress window's dialog procedure: its events go to the progress
// window's record (run/progress_window.cpp); socket events go on to the
// download client's t2.

#include "os/platform_constants.h"
#include "root/dialog_events_win.h"
#include "root/exports_win.h"

extern "C" INT_PTR CALLBACK ProgressDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The socket's events need no record of ours: t2 has its own.
    if (message == vexa::kSocketEventMessage) {
        t2(vexa::kSocketEventMessage, wParam, lParam);
        return FALSE;
    }
    return vexa::root::ForwardToDialogEvents(window, message, wParam, lParam, TRUE, FALSE);
}
