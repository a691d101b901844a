// The launcher's entry point: the platform set-up that must come before any
// of our code runs, then the run itself.

#include <new>

#include "launcher/launch_sequence.h"
#include "os/win32/download_exports_win.h"
#include "os/win32/launch_state_win.h"
#include "os/win32/win32_os.h"

#include <commctrl.h>  // after <windows.h>

namespace vexa {

LaunchState* g_launchState = nullptr;

namespace {

// Keeps DLLs planted beside the launcher or in the current folder from being
// loaded in place of system ones. Windows 9x and old NT lack the call.
void RestrictLibrarySearchToSystemFolder() {
    using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
    auto call = reinterpret_cast<SetDefaultDllDirectoriesCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    if (call) call(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The progress window's template uses these classes.
void RegisterCommonControls() {
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS;
    InitCommonControlsEx(&controls);
}

Win32Os platform;

// The state holds the 1 MiB work buffer and the CRC tables for the whole
// process. It lives in zero-filled static storage and is constructed at entry:
// a statically initialised record would be written into the file whole.
alignas(LaunchState) unsigned char stateStorage[sizeof(LaunchState)];

}  // namespace

}  // namespace vexa

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    vexa::RestrictLibrarySearchToSystemFolder();
    vexa::RegisterCommonControls();
    vexa::LaunchState* state = new (vexa::stateStorage) vexa::LaunchState();
    state->os = &vexa::platform;
    state->downloadClient = &vexa::win32::exportedDownloadClient(vexa::platform);
    vexa::g_launchState = state;
    int code = vexa::RunLauncher(*state);
    ExitProcess(static_cast<UINT>(code));
}

// The process entry (linked without the C runtime's start-up code, which the
// launcher does not need: no static constructors, no atexit, no argv).
extern "C" void LauncherStart() {
    WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT);
}
