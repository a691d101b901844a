// PasswordDlg, the exported procedure of dialog 109. The check itself lives
// in payload/password.cpp; this only passes messages on.

#include "root/launch_state_win.h"
#include "win32/win32_os.h"
#include "password/password.h"

extern "C" INT_PTR CALLBACK PasswordDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    vexa::LaunchState* state = vexa::g_launchState;
    if (!state) return FALSE;
    if (message == WM_INITDIALOG) {
        vexa::InitPasswordDialog(*state, dialog);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        vexa::PasswordDialogCommand(*state, dialog, wParam);
        return TRUE;
    }
    return FALSE;
}
