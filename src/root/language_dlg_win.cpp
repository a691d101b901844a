// LanguageDlg, the exported procedure of dialog 111. The rules of the
// language choice live in ui/language_dialog.cpp; this only passes messages on.

#include "root/dialog_events_win.h"
#include "root/exports_win.h"

extern "C" INT_PTR CALLBACK LanguageDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return vexa::root::ForwardToDialogEvents(dialog, message, wParam, lParam, FALSE, FALSE);
}
