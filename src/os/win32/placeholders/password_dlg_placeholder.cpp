// Stands in for PasswordDlg until password_dlg_win.cpp exists: the dialog
// ends at once as if cancelled.

#include "os/win32/win32_os.h"

extern "C" INT_PTR CALLBACK PasswordDlg(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) EndDialog(window, IDCANCEL);
    return FALSE;
}
