#pragma once
// How the exported dialog procedures find the code that opened their dialog:
// it came as the creation parameter (the LPARAM of WM_INITDIALOG), and the
// dialog keeps it in its DWLP_USER slot for every later message.

#include <windows.h>

namespace vexa::root {

// Forwards WM_INITDIALOG, WM_COMMAND and WM_TIMER to the dialog's events and
// returns what the dialog's procedure answers for them (FALSE for every
// other message, and for the messages before WM_INITDIALOG).
INT_PTR ForwardToDialogEvents(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR openedAnswer,
                              INT_PTR commandAnswer);

}  // namespace vexa::root
