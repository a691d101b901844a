// A planted-DLL canary: when any process loads it, it leaves a marker file
// C:\vexa-canary\<its own file name>.loaded, so a test can tell that a DLL
// beside the launcher or in its current folder was loaded.
#include <windows.h>

#include <cstring>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(instance, path, sizeof path - 1);
    const char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    char marker[MAX_PATH] = "C:\\vexa-canary\\";
    CreateDirectoryA(marker, nullptr);
    strncat(marker, name, sizeof marker - std::strlen(marker) - 16);
    strcat(marker, ".loaded");
    HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return TRUE;
}
