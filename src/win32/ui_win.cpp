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

// The wide user-interface calls, looked up rather than imported: the 9x
// family lacks some of them and has others that fail, so it never uses them
// and a launcher that imports none still starts there.
enum WideCall { kMessageBoxW, kDialogBoxParamW, kCreateDialogParamW, kSendMessageW, kDrawTextW, kWideCallCount };
constexpr const char* kWideCallNames[kWideCallCount] = {"MessageBoxW", "DialogBoxParamW", "CreateDialogParamW",
                                                          "SendMessageW", "DrawTextW"};
win32::BoundLibrary<kWideCallCount> wideCalls;
bool platformTold = false;
bool platformNt = false;

bool useWideCalls() {
    if (!platformTold) {
        platformTold = true;
        platformNt = static_cast<int32_t>(GetVersion()) >= 0;   // the high bit is set on the 9x family
    }
    return platformNt && wideCalls.bind("USER32.DLL", kWideCallNames);
}

// The longest text the launcher shows (a message box's), in UTF-16.
constexpr int kWideTextCapacity = 2048;

// text from codePage into wide; false when the wide calls are not used or the
// conversion fails (a code page that the system lacks, a text too long), and
// the ANSI call shows it as before.
bool toWide(const char* text, uint32_t codePage, wchar_t (&wide)[kWideTextCapacity]) {
    if (!useWideCalls()) return false;
    return MultiByteToWideChar(codePage, 0, text ? text : "", -1, wide, kWideTextCapacity) > 0;
}

LRESULT sendWide(HWND window, UINT message, WPARAM wParam, const wchar_t* text) {
    return wideCalls.as<decltype(&SendMessageW)>(kSendMessageW)(window, message, wParam,
                                                                reinterpret_cast<LPARAM>(text));
}

// A window's rectangle in the client coordinates of parent (null: the screen's).
RECT rectangleIn(HWND window, HWND parent) {
    RECT box;
    GetWindowRect(window, &box);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&box), 2);
    return box;
}

RECT workArea() {
    RECT area;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

void placeWindow(HWND window, const RECT& box) {
    SetWindowPos(window, nullptr, box.left, box.top, box.right - box.left, box.bottom - box.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

int Win32Os::messageBox(const char* text, const char* caption, uint32_t style, uint32_t codePage) {
    wchar_t wideText[kWideTextCapacity];
    wchar_t wideCaption[kWideTextCapacity];
    if (toWide(text, codePage, wideText) && toWide(caption, codePage, wideCaption))
        return wideCalls.as<decltype(&MessageBoxW)>(kMessageBoxW)(nullptr, wideText, wideCaption, style);
    return MessageBoxA(nullptr, text, caption, style);
}

// Text that is too long is cut to fit, and the length returned excludes the NUL. A missing string
// gives 0.
size_t Win32Os::loadResourceString(int id, char* buffer, size_t capacity) {
    int length = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer, static_cast<int>(capacity));
    return length > 0 ? static_cast<size_t>(length) : 0;
}

// The events go to the dialog as its creation parameter: its procedure gets
// them with WM_INITDIALOG. A dialog made with the wide calls is a Unicode
// window with Unicode controls, so the wide texts set on them stay as they are.
intptr_t Win32Os::runModalDialog(DialogId id, DialogEvents& events) {
    const LPARAM parameter = reinterpret_cast<LPARAM>(&events);
    if (useWideCalls())
        return wideCalls.as<decltype(&DialogBoxParamW)>(kDialogBoxParamW)(
            GetModuleHandleA(nullptr), MAKEINTRESOURCEW(id), nullptr, procedureOf(procedures_, id), parameter);
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), nullptr, procedureOf(procedures_, id),
                           parameter);
}

WindowHandle Win32Os::createProgressWindow(DialogEvents& events) {
    const LPARAM parameter = reinterpret_cast<LPARAM>(&events);
    if (useWideCalls())
        return wideCalls.as<decltype(&CreateDialogParamW)>(kCreateDialogParamW)(
            GetModuleHandleA(nullptr), MAKEINTRESOURCEW(kProgressDialog), nullptr, procedures_.progressDialog,
            parameter);
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kProgressDialog), nullptr,
                              procedures_.progressDialog, parameter);
}

void Win32Os::destroyWindow(WindowHandle window) { DestroyWindow(windowOf(window)); }

void Win32Os::setWindowText(WindowHandle window, const char* text, uint32_t codePage) {
    wchar_t wide[kWideTextCapacity];
    if (toWide(text, codePage, wide)) sendWide(windowOf(window), WM_SETTEXT, 0, wide);
    else SetWindowTextA(windowOf(window), text);
}

void Win32Os::setControlText(WindowHandle window, int control, const char* text, uint32_t codePage) {
    setWindowText(GetDlgItem(windowOf(window), control), text, codePage);
}

// As the static draws it: words wrapped at its width, tabs expanded.
bool Win32Os::measureControlText(WindowHandle window, int control, TextMeasure& measure) {
    HWND item = GetDlgItem(windowOf(window), control);
    if (!item) return false;
    RECT box;
    GetClientRect(item, &box);
    RECT needed = {0, 0, box.right, 0};
    HDC context = GetDC(item);
    HGDIOBJ previous = SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageA(item, WM_GETFONT, 0, 0)));
    constexpr UINT kFormat = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
    if (useWideCalls()) {
        wchar_t text[kWideTextCapacity];
        text[0] = L'\0';
        sendWide(item, WM_GETTEXT, kWideTextCapacity, text);
        wideCalls.as<decltype(&DrawTextW)>(kDrawTextW)(context, text, -1, &needed, kFormat);
    } else {
        char text[kWideTextCapacity];
        GetWindowTextA(item, text, sizeof text);
        DrawTextA(context, text, -1, &needed, kFormat);
    }
    SelectObject(context, previous);
    ReleaseDC(item, context);
    const RECT frame = rectangleIn(windowOf(window), nullptr);
    const RECT area = workArea();
    measure.height = box.bottom;
    measure.neededHeight = needed.bottom;
    measure.spare = (area.bottom - area.top) - (frame.bottom - frame.top);
    return true;
}

void Win32Os::growControl(WindowHandle window, int control, int32_t pixels) {
    HWND dialog = windowOf(window);
    HWND item = GetDlgItem(dialog, control);
    RECT grown = rectangleIn(item, dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT box = rectangleIn(child, dialog);
        if (child == item || box.top < grown.bottom) continue;
        OffsetRect(&box, 0, pixels);
        placeWindow(child, box);
    }
    grown.bottom += pixels;
    placeWindow(item, grown);
    RECT frame = rectangleIn(dialog, nullptr);
    frame.bottom += pixels;
    const RECT area = workArea();
    // Moved up as far as it grew beyond the work area, never above its top.
    if (frame.bottom > area.bottom) OffsetRect(&frame, 0, area.bottom - frame.bottom);
    if (frame.top < area.top) OffsetRect(&frame, 0, area.top - frame.top);
    placeWindow(dialog, frame);
}

void Win32Os::cutControlText(WindowHandle window, int control) {
    HWND item = GetDlgItem(windowOf(window), control);
    SetWindowLongA(item, GWL_STYLE, GetWindowLongA(item, GWL_STYLE) | SS_ENDELLIPSIS);
    InvalidateRect(item, nullptr, TRUE);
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

FontHandle Win32Os::createDialogFont(int height, uint8_t charSet, const char* faceName, bool messageFont) {
    // The size of the structure before Vista added a field, which every
    // version takes; the face is in the system's code page, which holds it.
    NONCLIENTMETRICSA metrics;
    metrics.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof metrics.lfMessageFont;
    if (messageFont && useWideCalls() && SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        metrics.lfMessageFont.lfHeight = height;
        metrics.lfMessageFont.lfWidth = 0;
        metrics.lfMessageFont.lfWeight = FW_NORMAL;
        return CreateFontIndirectA(&metrics.lfMessageFont);
    }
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

void Win32Os::addListEntry(WindowHandle dialog, int control, const char* text, uint32_t codePage) {
    wchar_t wide[kWideTextCapacity];
    if (toWide(text, codePage, wide)) sendWide(GetDlgItem(windowOf(dialog), control), LB_ADDSTRING, 0, wide);
    else SendDlgItemMessageA(windowOf(dialog), control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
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

size_t Win32Os::controlText(WindowHandle dialog, int control, char* buffer, size_t capacity, uint32_t codePage) {
    if (capacity == 0) return 0;
    wchar_t wide[kWideTextCapacity];
    if (useWideCalls()) {
        wide[0] = L'\0';
        sendWide(GetDlgItem(windowOf(dialog), control), WM_GETTEXT, kWideTextCapacity, wide);
        // A character that codePage lacks cannot match a text stored in it:
        // it becomes the default character, and the text stays cut at capacity.
        int length = WideCharToMultiByte(codePage, 0, wide, -1, buffer, static_cast<int>(capacity), nullptr, nullptr);
        SecureZeroMemory(wide, sizeof wide);
        if (length > 0) return static_cast<size_t>(length - 1);
    }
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
