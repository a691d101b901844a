// Message boxes, the launcher's dialogs, the progress window's controls,
// its font and its animation.

#include "win32/system_library_win.h"
#include "win32/win32_os.h"

#include <commctrl.h>  // after <windows.h>

namespace vexa {

namespace {

HWND windowOf(WindowHandle window) { return static_cast<HWND>(window); }

// Maps a dialog's resource id to the procedure the root supplied for it, or null for an id outside
// these three.
DLGPROC procedureOf(const WindowProcedures& procedures, DialogId id) {
    switch (id) {
        case kPasswordDialog: return procedures.passwordDialog;
        case kLanguageDialog: return procedures.languageDialog;
        case kProgressDialog: return procedures.progressDialog;
    }
    return nullptr;
}

// Returning TRUE keeps the enumeration going; FALSE would stop it after the first control. The
// TRUE sent with the message makes the control redraw at once.
BOOL CALLBACK setFontOfOne(HWND child, LPARAM font) {
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

}  // namespace

// The box has no owner window, so it does not disable any window of the launcher while it is open.
int Win32Os::messageBox(const char* text, const char* caption, uint32_t style) {
    return MessageBoxA(nullptr, text, caption, style);
}

// Text that is too long is cut to fit, and the length returned excludes the NUL. A missing string
// gives 0.
size_t Win32Os::loadResourceString(int id, char* buffer, size_t capacity) {
    int length = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, static_cast<int>(capacity));
    return length > 0 ? static_cast<size_t>(length) : 0;
}

// The events go to the dialog as its creation parameter: its procedure gets
// them with WM_INITDIALOG.
intptr_t Win32Os::runModalDialog(DialogId id, DialogEvents& events) {
    // Runs its own message loop and returns only when the dialog ends, with the value given to
    // endDialog, or -1 if the dialog could not be created. The events object therefore only has to
    // last for this call.
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), nullptr, procedureOf(procedures_, id),
                           reinterpret_cast<LPARAM>(&events));
}

// Returns at once, unlike runModalDialog, so the events object must outlive the window. It is
// closed with destroyWindow, since EndDialog is for modal dialogs.
WindowHandle Win32Os::createProgressWindow(DialogEvents& events) {
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kProgressDialog), nullptr,
                              procedures_.progressDialog, reinterpret_cast<LPARAM>(&events));
}

void Win32Os::destroyWindow(WindowHandle window) { DestroyWindow(windowOf(window)); }

void Win32Os::setWindowText(WindowHandle window, const char* text) { SetWindowTextA(windowOf(window), text); }

void Win32Os::setControlText(WindowHandle window, int control, const char* text) {
    SetDlgItemTextA(windowOf(window), control, text);
}

void Win32Os::setProgressPosition(WindowHandle window, int position) {
    // The control's default range is 0 to 100, in which a position of 50 fills half the bar.
    SendDlgItemMessageA(windowOf(window), kProgressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

// Handles at most one message and never waits; false means the queue was empty. The null window
// filter takes messages for any window of the calling thread, the hidden socket window included.
bool Win32Os::dispatchOneMessage() {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

// WM_SETFONT does not hand the font over to a control, so it must be deleted here, and only once
// no control uses it.
void Win32Os::deleteFont(FontHandle font) { DeleteObject(static_cast<HFONT>(font)); }

int Win32Os::displayPixelsPerInch(WindowHandle window) {
    HDC context = GetDC(windowOf(window));
    int pixels = GetDeviceCaps(context, LOGPIXELSY);
    // A context from GetDC has to be given back on the same window, or it stays in use.
    ReleaseDC(windowOf(window), context);
    return pixels;
}

// A negative height asks for a character height, a positive one for a cell height. For 8 points at
// 96 pixels per inch, 8 * 96 / 72 is 10.67, so the height would be -11.
FontHandle Win32Os::createDialogFont(int height, uint8_t charSet, const char* faceName) {
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charSet, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, faceName);
}

// The enumeration reaches nested children as well, but not the dialog itself. The font must stay
// alive as long as these controls show it.
void Win32Os::setFontOfChildren(WindowHandle dialog, FontHandle font) {
    EnumChildWindows(windowOf(dialog), setFontOfOne, reinterpret_cast<LPARAM>(font));
}

bool Win32Os::hasControl(WindowHandle window, int control) {
    return GetDlgItem(windowOf(window), control) != nullptr;
}

// The data points into the loaded module, so the caller must neither free nor change it. When the
// resource is not found, data and size keep their old values.
bool Win32Os::resourceBytes(const char* type, int id, const void*& data, uint32_t& size) {
    HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
    if (!resource) return false;
    HGLOBAL loaded = LoadResource(nullptr, resource);
    data = loaded ? LockResource(loaded) : nullptr;
    size = SizeofResource(nullptr, resource);
    return data != nullptr;
}

LibraryHandle Win32Os::openVideoLibrary() { return win32::LoadSystemLibrary("MSVFW32.DLL"); }

// Tests only that the entry point is exported; no video window is created.
bool Win32Os::videoPlaybackAvailable(LibraryHandle videoLibrary) {
    return GetProcAddress(static_cast<HMODULE>(videoLibrary), "MCIWndCreateA") != nullptr;
}

void Win32Os::closeVideoLibrary(LibraryHandle videoLibrary) { FreeLibrary(static_cast<HMODULE>(videoLibrary)); }

void Win32Os::openAnimationClip(WindowHandle window, int control, const char* path) {
    SendDlgItemMessageA(windowOf(window), control, ACM_OPENA, 0, reinterpret_cast<LPARAM>(path));
}

void Win32Os::playAnimation(WindowHandle window, int control) {
    // A repeat count of -1 plays the clip over and over until it is stopped or closed.
    SendDlgItemMessageA(windowOf(window), control, ACM_PLAY, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
}

}  // namespace vexa

// --- controls of the modal dialogs and the progress window -------------------

namespace vexa {

// A list box with the LBS_SORT style places the entry by its text, so indexes follow the order of
// adding only without that style.
void Win32Os::addListEntry(WindowHandle dialog, int control, const char* text) {
    SendDlgItemMessageA(windowOf(dialog), control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// An index of -1 clears the selection.
void Win32Os::selectListEntry(WindowHandle dialog, int control, int index) {
    SendDlgItemMessageA(windowOf(dialog), control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// LB_ERR, which is -1, comes back when nothing is selected, so check it before using it as an
// index.
int Win32Os::selectedListEntry(WindowHandle dialog, int control) {
    return static_cast<int>(SendDlgItemMessageA(windowOf(dialog), control, LB_GETCURSEL, 0, 0));
}

// Text longer than the buffer is cut. A result of 0 can mean an empty control or a failed read.
size_t Win32Os::controlText(WindowHandle dialog, int control, char* buffer, size_t capacity) {
    return GetDlgItemTextA(windowOf(dialog), control, buffer, static_cast<int>(capacity));
}

// Only marks the dialog as finished: it closes after its procedure returns, and runModalDialog
// then returns this result.
void Win32Os::endDialog(WindowHandle dialog, intptr_t result) { EndDialog(windowOf(dialog), result); }

void Win32Os::showControl(WindowHandle window, int control, bool visible) {
    ShowWindow(GetDlgItem(windowOf(window), control), visible ? SW_SHOW : SW_HIDE);
}

void Win32Os::enableControl(WindowHandle window, int control, bool enabled) {
    EnableWindow(GetDlgItem(windowOf(window), control), enabled);
}

// No callback is given, so the ticks arrive as WM_TIMER in the window's own procedure. They repeat
// until the timer is killed or the window is destroyed, and starting the same id again replaces
// the old timer.
void Win32Os::startTimer(WindowHandle window, uint32_t id, uint32_t milliseconds) {
    SetTimer(windowOf(window), id, milliseconds, nullptr);
}

}  // namespace vexa
