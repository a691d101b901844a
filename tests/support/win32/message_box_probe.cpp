// message_box_probe CAPTION TEXT [STYLE]: shows one message box without owner,
// as the launcher shows its errors, and exits with the button that closed it
// (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7). The test bed's own tests drive it
// with the UI driver. STYLE is the MessageBox type number (0 = MB_OK).

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) return 255;
    UINT style = argc > 3 ? static_cast<UINT>(wcstoul(argv[3], nullptr, 0)) : MB_OK;
    return MessageBoxW(nullptr, argv[2], argv[1], style);
}
