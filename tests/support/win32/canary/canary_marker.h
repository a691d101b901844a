#pragma once
// Leaves C:\vexa-canary\<module file name><suffix>, the sign that a planted
// canary module was loaded or run.
#include <windows.h>

#include <cstring>

inline void LeaveCanaryMarker(HMODULE module, const char* suffix) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, sizeof path - 1);
    const char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    char marker[MAX_PATH] = "C:\\vexa-canary\\";
    CreateDirectoryA(marker, nullptr);
    strncat(marker, name, sizeof marker - std::strlen(marker) - 16);
    strcat(marker, suffix);
    HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}
