// Stands in for LanguageDlg until language_dlg_win.cpp exists: the dialog
// ends at once with the first language.

#include "os/win32/win32_os.h"

extern "C" INT_PTR CALLBACK LanguageDlg(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) EndDialog(window, IDOK);
    return FALSE;
}
