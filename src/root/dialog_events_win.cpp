/*
 * Turns three dialog messages into DialogEvents calls; the caller picks the answers to two of
 * them.
 */
#include "root/dialog_events_win.h"

#include "os/user_interface.h"

namespace vexa::root {

INT_PTR ForwardToDialogEvents(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR openedAnswer,
                              INT_PTR commandAnswer) {
    // Stored before the read below, so WM_INITDIALOG itself already finds its events.
    if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto* events = reinterpret_cast<DialogEvents*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // WM_SETFONT, for one, arrives before WM_INITDIALOG, while the slot is still zero.
    if (!events) return FALSE;
    switch (message) {
        case WM_INITDIALOG:
            events->opened(dialog);
            return openedAnswer;
        case WM_COMMAND:
            events->command(dialog, wParam);
            return commandAnswer;
        case WM_TIMER:
            events->timer(dialog, wParam);
            break;
    }
    return FALSE;
}

}  // namespace vexa::root
