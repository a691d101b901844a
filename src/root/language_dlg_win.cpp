// LanguageDlg, the exported procedure of dialog 111. The rules of the
// language choice live in ui/language_dialog.cpp; this only passes messages on.

#include "root/launch_state_win.h"
#include "win32/win32_os.h"
#include "ui/language_dialog.h"

extern "C" INT_PTR CALLBACK LanguageDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    vexa::LaunchState* state = vexa::g_launchState;
    if (!state) return FALSE;
    if (message == WM_INITDIALOG)
        vexa::InitLanguageDialog(*state, dialog);
    else if (message == WM_COMMAND)
        vexa::LanguageDialogCommand(*state, dialog, wParam);
    return FALSE;
}
