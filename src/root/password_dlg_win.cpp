// PasswordDlg, the exported procedure of dialog 109. The check itself lives
// in password/password.cpp; this only passes messages on.

#include "root/dialog_events_win.h"
#include "root/exports_win.h"

extern "C" INT_PTR CALLBACK PasswordDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return vexa::root::ForwardToDialogEvents(dialog, message, wParam, lParam, TRUE, TRUE);
}
