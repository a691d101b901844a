#pragma once
// The windows and dialogs role of the platform seam: message boxes, the
// string table, the modal dialogs and their controls, the progress window
// with its font, timer and animation, and the message pump.

#include "os/os_types.h"

namespace vexa {

// What a dialog of the launcher tells the code that opened it. The opener
// passes itself with runModalDialog or createProgressWindow; the dialog's
// procedure keeps it from its first message on and forwards to it, so no
// dialog reaches the run through a global.
class DialogEvents {
public:
    // WM_INITDIALOG: the controls exist, the dialog is not yet shown.
    virtual void opened(WindowHandle dialog) = 0;
    // WM_COMMAND with its whole wParam.
    virtual void command(WindowHandle dialog, uintptr_t command) = 0;
    // WM_TIMER with its id (only the progress window starts one).
    virtual void timer(WindowHandle, uintptr_t) {}

protected:
    ~DialogEvents() = default;
};

// Every text shown comes with the code page it is stored in
// (format/code_pages.h; kUserCodePage, 0: the user's ANSI code page). On the
// Windows NT family it goes to Windows converted from that code page to
// UTF-16, so it shows the same whatever the user's code page is; the 9x
// family has no wide user-interface calls and shows it as ANSI text.
// A static control's text against its height (text_fit.h), in pixels.
struct TextMeasure {
    int32_t height = 0;         // the static's
    int32_t neededHeight = 0;   // its text's, word-wrapped at its width in its font
    int32_t spare = 0;          // how much its window may grow and stay inside the work area
};

class UserInterface {
public:
    virtual int messageBox(const char* text, const char* caption, uint32_t style, uint32_t codePage) = 0;
    // A string of the launcher's string table; returns its length (0: none).
    virtual size_t loadResourceString(int id, char* buffer, size_t capacity) = 0;
    // The bytes of a resource of the launcher's own module; false when it has none.
    virtual bool resourceBytes(const char* type, int id, const void*& data, uint32_t& size) = 0;

    // Runs a modal dialog of the launcher without owner, its events going to
    // events; returns its result (-1 when it could not be created).
    virtual intptr_t runModalDialog(DialogId id, DialogEvents& events) = 0;
    // Ends a modal dialog: runModalDialog then returns result.
    virtual void endDialog(WindowHandle dialog, intptr_t result) = 0;
    // Controls of the modal dialogs (language list box, password edit).
    // Appends text at the end of a list box of dialog.
    virtual void addListEntry(WindowHandle dialog, int control, const char* text, uint32_t codePage) = 0;
    virtual void selectListEntry(WindowHandle dialog, int control, int index) = 0;
    // The position of the selected list box entry, -1 when none is selected.
    virtual int selectedListEntry(WindowHandle dialog, int control) = 0;
    // The text of a control in codePage, cut at capacity (NUL included);
    // returns its length.
    virtual size_t controlText(WindowHandle dialog, int control, char* buffer, size_t capacity,
                               uint32_t codePage) = 0;

    // The modeless progress dialog, its events going to events; null on failure.
    virtual WindowHandle createProgressWindow(DialogEvents& events) = 0;
    // A hidden window that passes socket events (kSocketEventMessage) on to
    // the download client, for a download while no progress window exists.
    virtual WindowHandle createSocketEventWindow() = 0;
    virtual void destroyWindow(WindowHandle window) = 0;
    virtual void setWindowText(WindowHandle window, const char* text, uint32_t codePage) = 0;
    virtual bool hasControl(WindowHandle window, int control) = 0;
    virtual void setControlText(WindowHandle window, int control, const char* text, uint32_t codePage) = 0;
    // Shows or hides, enables or disables a control of a window.
    virtual void showControl(WindowHandle window, int control, bool visible) = 0;
    virtual void enableControl(WindowHandle window, int control, bool enabled) = 0;
    virtual void setProgressPosition(WindowHandle window, int position) = 0;
    // DrawText with DT_CALCRECT at the control's width; false when window
    // has no such control.
    virtual bool measureControlText(WindowHandle window, int control, TextMeasure& measure) = 0;
    // Grows the control and window by pixels, and moves down every other
    // control that lies below the control's bottom; the window is moved up
    // where it would leave the work area.
    virtual void growControl(WindowHandle window, int control, int32_t pixels) = 0;
    // Ends the control's last shown line with an ellipsis.
    virtual void cutControlText(WindowHandle window, int control) = 0;
    // SetTimer on window: WM_TIMER with id every period milliseconds.
    virtual void startTimer(WindowHandle window, uint32_t id, uint32_t milliseconds) = 0;
    // Removes and dispatches one queued message; false when the queue was empty.
    virtual bool dispatchOneMessage() = 0;

    // LOGPIXELSY of a device context of window.
    virtual int displayPixelsPerInch(WindowHandle window) = 0;
    // CreateFontA with height (negative: character height), normal weight,
    // charSet and faceName, defaults for the rest; null on failure. With
    // messageFont, the NT family takes the face and character set of the
    // system's message font instead, whose font linking has every script's
    // glyphs.
    virtual FontHandle createDialogFont(int height, uint8_t charSet, const char* faceName, bool messageFont) = 0;
    // Sends WM_SETFONT (redraw) with font to every child window of dialog, at every depth.
    virtual void setFontOfChildren(WindowHandle dialog, FontHandle font) = 0;
    virtual void deleteFont(FontHandle font) = 0;

    // The video library (MSVFW32.DLL from the system folder); null when it is
    // missing. It stays loaded until closeVideoLibrary.
    virtual LibraryHandle openVideoLibrary() = 0;
    // True when the video library offers playback (it exports MCIWndCreateA).
    virtual bool videoPlaybackAvailable(LibraryHandle videoLibrary) = 0;
    virtual void closeVideoLibrary(LibraryHandle videoLibrary) = 0;
    // ACM_OPEN of an animation control with a clip file; ACM_PLAY repeating without end.
    virtual void openAnimationClip(WindowHandle window, int control, const char* path) = 0;
    virtual void playAnimation(WindowHandle window, int control) = 0;

protected:
    ~UserInterface() = default;
};

}  // namespace vexa
