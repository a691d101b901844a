// The launcher's entry point: the platform set-up that must come before any
// of our code runs, then the run itself.

#include <new>

#include "launcher/launch_sequence.h"
#include "root/exports_win.h"
#include "win32/system_library_win.h"
#include "win32/win32_os.h"

#include <commctrl.h>  // after <windows.h>

namespace vexa {

namespace {

// Keeps DLLs planted beside the launcher or in the current folder from being
// loaded in place of system ones, also by the system DLLs' own loads.
// Windows 9x and old NT lack the call; where SetDllDirectory exists (XP SP1
// on), an empty folder at least takes the current folder out of the search.
void RestrictLibrarySearchToSystemFolder() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryCall = BOOL(WINAPI*)(LPCSTR);
    if (auto restrict = win32::LibraryEntry<SetDefaultDllDirectoriesCall>(kernel, "SetDefaultDllDirectories"))
        restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
    else if (auto clear = win32::LibraryEntry<SetDllDirectoryCall>(kernel, "SetDllDirectoryA"))
        clear("");
}

// The progress window's template uses these classes. COMCTL32.DLL is loaded
// from the system folder, not imported: the system does not protect its name,
// so an import would be resolved from the launcher's folder first. It stays
// loaded, as the classes' window procedures live in it. Versions before 4.70
// (Windows 95) lack InitCommonControlsEx and register every class as they load.
void RegisterCommonControls() {
    HMODULE library = win32::LoadSystemLibrary("COMCTL32.DLL");
    if (!library) return;
    auto initialise = win32::LibraryEntry<decltype(&InitCommonControlsEx)>(library, "InitCommonControlsEx");
    if (!initialise) return;
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS;
    initialise(&controls);
}

void CALLBACK ForwardSocketEvent(UINT message, WPARAM wParam, LPARAM lParam) { t2(message, wParam, lParam); }

constexpr WindowProcedures kWindowProcedures{ProgressDlg, PasswordDlg, LanguageDlg, ForwardSocketEvent};
Win32Os platform{kWindowProcedures};

// The run's records hold the 1 MiB work buffer, the CRC tables, both settings
// sources and the hand-off's command lines for the whole process. They live
// in zero-filled static storage and are constructed at entry: a statically
// initialised record would be written into the file whole.
alignas(Launch) unsigned char launchStorage[sizeof(Launch)];

}  // namespace

}  // namespace vexa

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    vexa::RestrictLibrarySearchToSystemFolder();
    vexa::RegisterCommonControls();
    vexa::Launch* launch = new (vexa::launchStorage) vexa::Launch(vexa::platform);
    vexa::root::exported.platform = &vexa::platform;
    vexa::root::exported.crc = &launch->streams.crc;
    launch->runtime.downloadClient = &vexa::root::exportedDownloadClient();
    int code = vexa::runLauncher(*launch);
    ExitProcess(static_cast<UINT>(code));
}

// The process entry (linked without the C runtime's start-up code, which the
// launcher does not need: no static constructors, no atexit, no argv).
extern "C" void LauncherStart() {
    WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT);
}
