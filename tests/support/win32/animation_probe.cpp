// Plays a launcher's animation clip in the launcher's own progress window
// template, under the system's real animation control, as the launcher does
// while the .NET runtime installs:
//
//     animation_probe SETUP.EXE
//
// Prints "opened=N pictures=N" and exits 0 when the clip opened and the
// control showed changing pictures (it is sampled from the screen every
// 100 ms for 1.5 s); 2 when the file has no template 110 or clip "AVI" 112;
// 3 when the control refused the clip; 4 when the picture never changed.

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <cstdio>

namespace {

INT_PTR CALLBACK QuietProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

bool WriteClip(HMODULE launcher, const char* path) {
    HRSRC resource = FindResourceA(launcher, MAKEINTRESOURCEA(112), "AVI");
    HGLOBAL loaded = resource ? LoadResource(launcher, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes, SizeofResource(launcher, resource), &written, nullptr);
    CloseHandle(file);
    return ok && written == SizeofResource(launcher, resource);
}

// A checksum of what the control shows on screen.
uint32_t PictureOf(HWND control) {
    RECT area;
    GetClientRect(control, &area);
    HDC screen = GetDC(control);
    uint32_t sum = 0;
    for (int y = 0; y < area.bottom; y += 2)
        for (int x = 0; x < area.right; x += 2) sum = sum * 31 + GetPixel(screen, x, y);
    ReleaseDC(control, screen);
    return sum;
}

void Pump(DWORD milliseconds) {
    DWORD end = GetTickCount() + milliseconds;
    while (GetTickCount() < end) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: animation_probe SETUP.EXE\n");
        return 2;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_ANIMATE_CLASS | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    HMODULE launcher = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    char folder[MAX_PATH], clip[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "KVB", 0, clip);
    HWND window = launcher ? CreateDialogParamA(launcher, MAKEINTRESOURCEA(110), nullptr, QuietProcedure, 0)
                           : nullptr;
    if (!window || !GetDlgItem(window, 112) || !WriteClip(launcher, clip)) {
        std::printf("no template 110 with control 112, or no clip\n");
        DeleteFileA(clip);
        return 2;
    }
    ShowWindow(GetDlgItem(window, 1007), SW_HIDE);
    ShowWindow(GetDlgItem(window, 112), SW_SHOW);
    BOOL opened = static_cast<BOOL>(SendDlgItemMessageA(window, 112, ACM_OPENA, 0, reinterpret_cast<LPARAM>(clip)));
    SendDlgItemMessageA(window, 112, ACM_PLAY, static_cast<WPARAM>(-1), static_cast<LPARAM>(-1));
    uint32_t seen[16];
    int pictures = 0;
    for (int sample = 0; sample < 15; ++sample) {
        Pump(100);
        uint32_t picture = PictureOf(GetDlgItem(window, 112));
        bool known = false;
        for (int i = 0; i < pictures; ++i) known = known || seen[i] == picture;
        if (!known) seen[pictures++] = picture;
    }
    std::printf("opened=%d pictures=%d\n", opened, pictures);
    DestroyWindow(window);
    DeleteFileA(clip);
    if (!opened) return 3;
    return pictures > 2 ? 0 : 4;
}
