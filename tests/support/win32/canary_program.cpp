// A planted-program canary (copied as msiexec.exe beside the launcher): it
// leaves C:\vexa-canary\<its own file name>.ran and exits.
#include <windows.h>

#include <cstring>

int main() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path - 1);
    const char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    char marker[MAX_PATH] = "C:\\vexa-canary\\";
    CreateDirectoryA(marker, nullptr);
    strncat(marker, name, sizeof marker - std::strlen(marker) - 16);
    strcat(marker, ".ran");
    HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return 0;
}
