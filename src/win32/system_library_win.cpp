// Loading a system DLL so that a planted copy beside the launcher or in the
// current folder is never the one loaded.

#include "win32/system_library_win.h"

namespace vexa::win32 {

HMODULE LoadSystemLibrary(const char* name) {
    // Systems with SetDefaultDllDirectories understand the search flag; older
    // ones (Windows 9x among them) get the full path, so neither looks beside
    // the launcher. Either way the DLL's own imports are looked for in the
    // system folder first too.
    if (GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories"))
        return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    char path[MAX_PATH + 16];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    if (lstrlenA(name) + length + 2 > sizeof path) return nullptr;
    lstrcatA(path, "\\");
    lstrcatA(path, name);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool BindSystemLibrary(const char* name, const char* const* entryNames, FARPROC* entries, int count) {
    HMODULE library = LoadSystemLibrary(name);
    if (!library) return false;
    for (int i = 0; i < count; ++i) {
        entries[i] = GetProcAddress(library, entryNames[i]);
        if (!entries[i]) return false;
    }
    return true;
}

}  // namespace vexa::win32
