// dialog_probe ENTRY...: a window captioned "Probe Dialog" with the controls a
// launcher dialog has, so the test bed can prove every UI driver command:
//   100 list box with the ENTRY arguments    LBN_DBLCLK ends with exit code 10 + index
//   101 edit                                 OK (id 1) prints its text (UTF-8) and exits 1
//   102 disabled button                      Cancel (id 2) exits 2
//   103 static text, "selected N" after LBN_SELCHANGE

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace {

constexpr int listId = 100;
constexpr int editId = 101;
constexpr int disabledId = 102;
constexpr int noteId = 103;

HWND child(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, int top) {
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 10, top, 260, 24, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void printEditText(HWND window) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(window, editId, text, 1024);
    char bytes[4096];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    DWORD written = 0;
    // The converted length includes the terminator: "abc" gives 4 and writes 3 bytes. Empty text
    // gives 1 and a failed conversion 0, so neither writes anything.
    if (length > 1) WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, static_cast<DWORD>(length - 1), &written, nullptr);
}

void onCommand(HWND window, int id, int notification) {
    HWND list = GetDlgItem(window, listId);
    if (id == listId && notification == LBN_DBLCLK) {
        // The offset of 10 keeps entries apart from the codes of OK and Cancel: the first entry
        // exits with 10, the second with 11.
        PostQuitMessage(10 + static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)));
    } else if (id == listId && notification == LBN_SELCHANGE) {
        wchar_t note[64];
        _snwprintf(note, 63, L"selected %d", static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)));
        // _snwprintf adds no terminator when the text fills the count, so the last place is set by
        // hand.
        note[63] = L'\0';
        SetDlgItemTextW(window, noteId, note);
    } else if (id == IDOK) {
        printEditText(window);
        PostQuitMessage(1);
    } else if (id == IDCANCEL || id == disabledId) {
        // The id is the exit code: 2 for Cancel, and 102 would show that a click got through to
        // the disabled button.
        PostQuitMessage(id);
    }
}

LRESULT CALLBACK probeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        onCommand(window, LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    // Closing by the caption ends with the same code as Cancel.
    if (message == WM_CLOSE) {
        PostQuitMessage(2);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
    int argc = 0;
    // The wide command line keeps entries intact that the ANSI code page cannot express.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = probeProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // Windows expects a system colour used as a class brush to be its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"VexaDialogProbe";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"VexaDialogProbe", L"Probe Dialog", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                  100, 100, 300, 320, nullptr, nullptr, windowClass.hInstance, nullptr);
    HWND list = child(window, L"LISTBOX", L"", WS_BORDER | LBS_NOTIFY | WS_VSCROLL, listId, 10);
    // The helper makes each control 24 high; the list is stretched to 100, ending at 110, above
    // the edit at 120.
    MoveWindow(list, 10, 10, 260, 100, FALSE);
    child(window, L"EDIT", L"", WS_BORDER | ES_AUTOHSCROLL, editId, 120);
    HWND disabled = child(window, L"BUTTON", L"Disabled", BS_PUSHBUTTON, disabledId, 150);
    EnableWindow(disabled, FALSE);
    child(window, L"STATIC", L"none", 0, noteId, 180);
    child(window, L"BUTTON", L"OK", BS_DEFPUSHBUTTON, IDOK, 210);
    child(window, L"BUTTON", L"Cancel", BS_PUSHBUTTON, IDCANCEL, 240);
    // Starts at 1 to skip the program name. The list does not sort, so positions follow the
    // arguments and the exit codes stay predictable.
    for (int index = 1; argv && index < argc; ++index)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(argv[index]));
    ShowWindow(window, SW_SHOW);

    MSG message;
    // Stops both at WM_QUIT, which returns 0, and at an error, which returns -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // WM_QUIT carries the value given to PostQuitMessage here.
    return static_cast<int>(message.wParam);
}
