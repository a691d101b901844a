// A stand-in runtime installer for the Wine tests. Each run appends one line
// "<own path>|<arguments>|<current folder>|<own size>" to the file named by
// VEXA_TEST_RUNTIME_LOG and exits with the code that VEXA_TEST_RUNTIME_EXIT
// gives for this run: a comma-separated list, one code per run in order (the
// last one repeats), decimal or 0x-hexadecimal. With VEXA_TEST_RUNTIME_WININIT
// set it also writes a rename into WININIT.INI in the Windows folder, as a Windows 9x
// installer does when it schedules files for the next start. With
// VEXA_TEST_RUNTIME_LOAD it loads that DLL by its bare name, as installers do,
// so that a copy planted in its folder would be the one loaded.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "own_arguments.h"

namespace {

int CountLines(const char* path) {
    FILE* log = std::fopen(path, "rb");
    if (!log) return 0;
    int lines = 0;
    for (int c; (c = std::fgetc(log)) != EOF;)
        if (c == '\n') ++lines;
    std::fclose(log);
    return lines;
}

unsigned long ExitCodeOfRun(const char* list, int run) {
    unsigned long code = 0;
    const char* p = list;
    for (int i = 0; i <= run && *p; ++i) {
        char* end = nullptr;
        code = std::strtoul(p, &end, 0);
        p = end;
        if (*p != ',') break;
        ++p;
    }
    return code;
}

// Windows 9x applies WININIT.INI from the Windows folder at its next start:
// a real runtime schedules the files it replaces there. This one schedules
// the deletion of a file that does not exist.
void TouchWininit() {
    char path[MAX_PATH];
    UINT length = GetWindowsDirectoryA(path, MAX_PATH - 16);
    if (length == 0 || length >= MAX_PATH - 16) return;
    std::strcat(path, "\\WININIT.INI");
    FILE* file = std::fopen(path, "ab");
    if (!file) return;
    std::fputs("[rename]\r\nNUL=C:\\VEXASTALE.TMP\r\n", file);
    std::fclose(file);
}

char logPath[MAX_PATH];
char exitList[256];

}  // namespace

int main() {
    if (!GetEnvironmentVariableA("VEXA_TEST_RUNTIME_LOG", logPath, sizeof logPath)) return 0;
    if (!GetEnvironmentVariableA("VEXA_TEST_RUNTIME_EXIT", exitList, sizeof exitList)) exitList[0] = '\0';
    int run = CountLines(logPath);

    char self[MAX_PATH] = {}, folder[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self - 1);
    GetCurrentDirectoryA(sizeof folder, folder);
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    GetFileAttributesExA(self, GetFileExInfoStandard, &attributes);
    FILE* log = std::fopen(logPath, "ab");
    if (log) {
        std::fprintf(log, "%s|%s|%s|%lu\n", self, OwnArguments(), folder, attributes.nFileSizeLow);
        std::fclose(log);
    }
    char library[64];
    if (GetEnvironmentVariableA("VEXA_TEST_RUNTIME_LOAD", library, sizeof library)) LoadLibraryA(library);
    char touch[8];
    if (GetEnvironmentVariableA("VEXA_TEST_RUNTIME_WININIT", touch, sizeof touch)) {
        Sleep(50);   // a visibly later write time
        TouchWininit();
    }
    return static_cast<int>(ExitCodeOfRun(exitList, run));
}
