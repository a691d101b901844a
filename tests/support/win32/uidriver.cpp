// uidriver: drives another program's windows the way a user would, for the
// end-to-end tests. It runs in the same Wine prefix as the program under test,
// finds top-level windows by their exact caption, reads and sets control texts
// and posts the WM_COMMAND notifications that a click or a double click sends.
//
//   uidriver [--wait MS] COMMAND ARGS...
//
//   wait CAPTION TIMEOUT_MS          exit 0 once a visible window has CAPTION, 1 on time-out; prints
//                                    "looking" once its first search found none, so a caller can
//                                    start the program under test only when the search already runs
//   gone CAPTION TIMEOUT_MS          exit 0 once no visible window has CAPTION, 1 on time-out
//   windows                          one line per visible top-level window: caption TAB class
//   controls CAPTION                 one line per child control: id TAB class TAB text (escaped)
//   text CAPTION ID                  prints the control's text (65535: a message box's text)
//   enabled CAPTION ID               prints 1 or 0
//   click CAPTION ID                 posts WM_COMMAND(ID, BN_CLICKED); exit 3 if ID is disabled
//   type CAPTION ID TEXT             sets the control's text
//   select CAPTION LISTID INDEX      selects a list entry and posts LBN_SELCHANGE
//   dblclick CAPTION LISTID INDEX    selects a list entry and posts LBN_DBLCLK
//   items CAPTION LISTID             prints the list entries, one a line
//   selected CAPTION LISTID          prints the selected index (-1 for none)
//   close CAPTION                    posts WM_CLOSE
//   rect CAPTION                     prints the window's screen rectangle: left top right bottom
//   needed CAPTION ID POINTS         prints the control's height and the height its text needs at its
//                                    width in the system's message font of POINTS points (DrawText)
//
// Only visible windows count; when several have the caption, the topmost is
// taken (a message box over the window that shows it).
//
// With --wait, a command that needs a window (and control) waits up to MS for
// it instead of failing at once. Exit codes: 0 done, 1 window or control not
// found (or time-out), 2 usage, 3 control disabled. Output is UTF-8.

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace {

constexpr int exitDone = 0;
constexpr int exitNotFound = 1;
constexpr int exitUsage = 2;
constexpr int exitDisabled = 3;

// Cross-process messages go through SendMessageTimeout so that a hung target
// ends the command instead of the test run.
constexpr UINT messageTimeoutMs = 5000;
constexpr DWORD pollIntervalMs = 50;
constexpr int textCapacity = 4096;

struct Driver {
    DWORD waitMs = 0;
    int argc = 0;
    wchar_t** argv = nullptr;
};

void writeUtf8(DWORD stream, const wchar_t* text) {
    char bytes[textCapacity * 3];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    if (length <= 1) return;
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), bytes, static_cast<DWORD>(length - 1), &written, nullptr);
}

void printLine(const wchar_t* text) {
    writeUtf8(STD_OUTPUT_HANDLE, text);
    writeUtf8(STD_OUTPUT_HANDLE, L"\n");
}

int fail(int code, const wchar_t* what, const wchar_t* detail) {
    writeUtf8(STD_ERROR_HANDLE, L"uidriver: ");
    writeUtf8(STD_ERROR_HANDLE, what);
    writeUtf8(STD_ERROR_HANDLE, L": ");
    writeUtf8(STD_ERROR_HANDLE, detail);
    writeUtf8(STD_ERROR_HANDLE, L"\n");
    return code;
}

bool parseNumber(const wchar_t* text, long* value) {
    wchar_t* end = nullptr;
    long parsed = wcstol(text, &end, 0);
    if (end == text || *end != L'\0') return false;
    *value = parsed;
    return true;
}

// ---- finding windows ------------------------------------------------------

struct CaptionSearch {
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK matchCaption(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<CaptionSearch*>(context);
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t caption[textCapacity] = {};
    GetWindowTextW(window, caption, textCapacity);
    if (wcscmp(caption, search->caption) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

HWND findWindow(const wchar_t* caption) {
    CaptionSearch search{caption, nullptr};
    EnumWindows(matchCaption, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool timeLeft(DWORD start, DWORD timeoutMs) { return GetTickCount() - start < timeoutMs; }

HWND waitForWindow(const wchar_t* caption, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = findWindow(caption);
        if (window || !timeLeft(start, timeoutMs)) return window;
        Sleep(pollIntervalMs);
    }
}

bool waitUntilGone(const wchar_t* caption, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (!findWindow(caption)) return true;
        if (!timeLeft(start, timeoutMs)) return false;
        Sleep(pollIntervalMs);
    }
}

// Waits (up to the driver's --wait) for the window and, when id is given, the
// control with that id inside it.
HWND findControl(const Driver& driver, const wchar_t* caption, long id, HWND* owner) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND window = findWindow(caption);
        HWND control = window ? GetDlgItem(window, static_cast<int>(id)) : nullptr;
        if (control || !timeLeft(start, driver.waitMs)) {
            if (owner) *owner = window;
            return control;
        }
        Sleep(pollIntervalMs);
    }
}

void readText(HWND control, wchar_t* text, int capacity) {
    text[0] = L'\0';
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, capacity, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        messageTimeoutMs, &copied);
    text[capacity - 1] = L'\0';
}

LRESULT sendToControl(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(control, message, wParam, lParam, SMTO_ABORTIFHUNG, messageTimeoutMs, &result))
        return -1;
    return static_cast<LRESULT>(result);
}

// ---- commands -------------------------------------------------------------

int waitCommand(const Driver& driver) {
    long timeoutMs = 0;
    if (driver.argc != 2 || !parseNumber(driver.argv[1], &timeoutMs)) return fail(exitUsage, L"usage", L"wait CAPTION TIMEOUT_MS");
    if (findWindow(driver.argv[0])) return exitDone;
    printLine(L"looking");
    if (waitForWindow(driver.argv[0], static_cast<DWORD>(timeoutMs))) return exitDone;
    return fail(exitNotFound, L"no window", driver.argv[0]);
}

int goneCommand(const Driver& driver) {
    long timeoutMs = 0;
    if (driver.argc != 2 || !parseNumber(driver.argv[1], &timeoutMs)) return fail(exitUsage, L"usage", L"gone CAPTION TIMEOUT_MS");
    if (waitUntilGone(driver.argv[0], static_cast<DWORD>(timeoutMs))) return exitDone;
    return fail(exitNotFound, L"window still there", driver.argv[0]);
}

BOOL CALLBACK printTopLevel(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t caption[textCapacity] = {};
    wchar_t className[256] = {};
    GetWindowTextW(window, caption, textCapacity);
    GetClassNameW(window, className, 256);
    writeUtf8(STD_OUTPUT_HANDLE, caption);
    writeUtf8(STD_OUTPUT_HANDLE, L"\t");
    printLine(className);
    return TRUE;
}

int windowsCommand(const Driver&) {
    EnumWindows(printTopLevel, 0);
    return exitDone;
}

// One control per line, so line breaks and tabs inside a text are written as
// \n, \r and \t (and a backslash as \\).
void escapeText(const wchar_t* text, wchar_t* escaped, size_t capacity) {
    size_t used = 0;
    for (; *text && used + 2 < capacity; ++text) {
        wchar_t letter = *text == L'\n' ? L'n' : *text == L'\r' ? L'r' : *text == L'\t' ? L't' : *text;
        if (letter != *text || *text == L'\\') escaped[used++] = L'\\';
        escaped[used++] = letter;
    }
    escaped[used] = L'\0';
}

BOOL CALLBACK printChild(HWND control, LPARAM) {
    wchar_t line[textCapacity * 2 + 300] = {};
    wchar_t className[256] = {};
    wchar_t text[textCapacity] = {};
    wchar_t escaped[textCapacity * 2] = {};
    GetClassNameW(control, className, 256);
    readText(control, text, textCapacity);
    escapeText(text, escaped, textCapacity * 2);
    _snwprintf(line, textCapacity * 2 + 299, L"%d\t%ls\t%ls", GetDlgCtrlID(control), className, escaped);
    line[textCapacity * 2 + 299] = L'\0';
    printLine(line);
    return TRUE;
}

int controlsCommand(const Driver& driver) {
    if (driver.argc != 1) return fail(exitUsage, L"usage", L"controls CAPTION");
    HWND window = waitForWindow(driver.argv[0], driver.waitMs);
    if (!window) return fail(exitNotFound, L"no window", driver.argv[0]);
    EnumChildWindows(window, printChild, 0);
    return exitDone;
}

// The commands below all name a window and a control as their first two
// arguments; this resolves them or says why not.
struct Target {
    HWND window = nullptr;
    HWND control = nullptr;
    long id = 0;
    int error = exitDone;
};

Target resolveTarget(const Driver& driver, int argumentCount, const wchar_t* usage) {
    Target target;
    if (driver.argc != argumentCount || !parseNumber(driver.argv[1], &target.id)) {
        target.error = fail(exitUsage, L"usage", usage);
        return target;
    }
    target.control = findControl(driver, driver.argv[0], target.id, &target.window);
    if (!target.window) target.error = fail(exitNotFound, L"no window", driver.argv[0]);
    else if (!target.control) target.error = fail(exitNotFound, L"no control", driver.argv[1]);
    return target;
}

int textCommand(const Driver& driver) {
    Target target = resolveTarget(driver, 2, L"text CAPTION ID");
    if (target.error) return target.error;
    wchar_t text[textCapacity];
    readText(target.control, text, textCapacity);
    printLine(text);
    return exitDone;
}

int enabledCommand(const Driver& driver) {
    Target target = resolveTarget(driver, 2, L"enabled CAPTION ID");
    if (target.error) return target.error;
    printLine(IsWindowEnabled(target.control) ? L"1" : L"0");
    return exitDone;
}

int clickCommand(const Driver& driver) {
    long id = 0;
    if (driver.argc != 2 || !parseNumber(driver.argv[1], &id)) return fail(exitUsage, L"usage", L"click CAPTION ID");
    HWND window = nullptr;
    HWND control = findControl(driver, driver.argv[0], id, &window);
    if (!window) return fail(exitNotFound, L"no window", driver.argv[0]);
    // A dialog answers IDCANCEL even without a Cancel button (the Esc key), so
    // a missing control is not an error; a disabled one cannot be clicked.
    if (control && !IsWindowEnabled(control)) return fail(exitDisabled, L"disabled", driver.argv[1]);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    return exitDone;
}

int typeCommand(const Driver& driver) {
    Target target = resolveTarget(driver, 3, L"type CAPTION ID TEXT");
    if (target.error) return target.error;
    if (sendToControl(target.control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(driver.argv[2])) != TRUE)
        return fail(exitNotFound, L"text not set", driver.argv[1]);
    return exitDone;
}

int selectEntry(const Driver& driver, WORD notification, const wchar_t* usage) {
    long index = 0;
    if (driver.argc != 3 || !parseNumber(driver.argv[2], &index)) return fail(exitUsage, L"usage", usage);
    Target target = resolveTarget({driver.waitMs, 2, driver.argv}, 2, usage);
    if (target.error) return target.error;
    if (sendToControl(target.control, LB_SETCURSEL, static_cast<WPARAM>(index), 0) == LB_ERR)
        return fail(exitNotFound, L"no list entry", driver.argv[2]);
    PostMessageW(target.window, WM_COMMAND, MAKEWPARAM(target.id, notification),
                 reinterpret_cast<LPARAM>(target.control));
    return exitDone;
}

int selectCommand(const Driver& driver) { return selectEntry(driver, LBN_SELCHANGE, L"select CAPTION LISTID INDEX"); }

int dblclickCommand(const Driver& driver) { return selectEntry(driver, LBN_DBLCLK, L"dblclick CAPTION LISTID INDEX"); }

int itemsCommand(const Driver& driver) {
    Target target = resolveTarget(driver, 2, L"items CAPTION LISTID");
    if (target.error) return target.error;
    LRESULT count = sendToControl(target.control, LB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index) {
        LRESULT length = sendToControl(target.control, LB_GETTEXTLEN, index, 0);
        wchar_t text[textCapacity] = {};
        if (length >= 0 && length < textCapacity)
            sendToControl(target.control, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
        printLine(text);
    }
    return exitDone;
}

int selectedCommand(const Driver& driver) {
    Target target = resolveTarget(driver, 2, L"selected CAPTION LISTID");
    if (target.error) return target.error;
    wchar_t line[32];
    _snwprintf(line, 31, L"%ld", static_cast<long>(sendToControl(target.control, LB_GETCURSEL, 0, 0)));
    line[31] = L'\0';
    printLine(line);
    return exitDone;
}

int closeCommand(const Driver& driver) {
    if (driver.argc != 1) return fail(exitUsage, L"usage", L"close CAPTION");
    HWND window = waitForWindow(driver.argv[0], driver.waitMs);
    if (!window) return fail(exitNotFound, L"no window", driver.argv[0]);
    PostMessageW(window, WM_CLOSE, 0, 0);
    return exitDone;
}

int rectCommand(const Driver& driver) {
    if (driver.argc != 1) return fail(exitUsage, L"usage", L"rect CAPTION");
    HWND window = waitForWindow(driver.argv[0], driver.waitMs);
    RECT rect{};
    if (!window || !GetWindowRect(window, &rect)) return fail(exitNotFound, L"no window", driver.argv[0]);
    wchar_t line[64];
    _snwprintf(line, 63, L"%ld %ld %ld %ld", rect.left, rect.top, rect.right, rect.bottom);
    line[63] = L'\0';
    printLine(line);
    return exitDone;
}

// The control's font cannot be read from another process: the message font
// that a setup without a CharFont uses is made again here, in the same prefix
// (its face and font links are the same), at the same size.
int neededCommand(const Driver& driver) {
    long points = 0;
    if (driver.argc != 3 || !parseNumber(driver.argv[2], &points)) return fail(exitUsage, L"usage", L"needed CAPTION ID POINTS");
    Target target = resolveTarget({driver.waitMs, 2, driver.argv}, 2, L"needed CAPTION ID POINTS");
    if (target.error) return target.error;
    wchar_t text[textCapacity];
    readText(target.control, text, textCapacity);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HDC context = GetDC(target.control);
    metrics.lfMessageFont.lfHeight = -MulDiv(static_cast<int>(points), GetDeviceCaps(context, LOGPIXELSY), 72);
    metrics.lfMessageFont.lfWidth = 0;
    metrics.lfMessageFont.lfWeight = FW_NORMAL;
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HGDIOBJ previous = SelectObject(context, font);
    RECT box{};
    GetClientRect(target.control, &box);
    RECT needed{0, 0, box.right, 0};
    DrawTextW(context, text, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    SelectObject(context, previous);
    DeleteObject(font);
    ReleaseDC(target.control, context);
    wchar_t line[64];
    _snwprintf(line, 63, L"%ld %ld", box.bottom, needed.bottom);
    line[63] = L'\0';
    printLine(line);
    return exitDone;
}

struct Command {
    const wchar_t* name;
    int (*run)(const Driver&);
};

constexpr Command commands[] = {
    {L"wait", waitCommand},       {L"gone", goneCommand},         {L"windows", windowsCommand},
    {L"controls", controlsCommand}, {L"text", textCommand},       {L"enabled", enabledCommand},
    {L"click", clickCommand},     {L"type", typeCommand},         {L"select", selectCommand},
    {L"dblclick", dblclickCommand}, {L"items", itemsCommand},     {L"selected", selectedCommand},
    {L"close", closeCommand},     {L"rect", rectCommand},         {L"needed", neededCommand},
};

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return exitUsage;
    int next = 1;
    Driver driver;
    if (next + 1 < argc && wcscmp(argv[next], L"--wait") == 0) {
        long waitMs = 0;
        if (!parseNumber(argv[next + 1], &waitMs) || waitMs < 0) return fail(exitUsage, L"usage", L"--wait MS");
        driver.waitMs = static_cast<DWORD>(waitMs);
        next += 2;
    }
    if (next >= argc) return fail(exitUsage, L"usage", L"uidriver [--wait MS] COMMAND ARGS...");
    driver.argc = argc - next - 1;
    driver.argv = argv + next + 1;
    for (const Command& command : commands)
        if (wcscmp(command.name, argv[next]) == 0) return command.run(driver);
    return fail(exitUsage, L"unknown command", argv[next]);
}
