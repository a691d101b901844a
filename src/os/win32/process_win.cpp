// Process, environment and child programs.

#include "os/win32/win32_os.h"

#include <shellapi.h>  // after <windows.h>

namespace vexa {

// Carries out the seam's process and system queries with ANSI Win32 calls, mostly one per method,
// turning each outcome into a bool, a length, a code or a handle. A child's handle goes from
// startProgram through waitForProcess and processExitCode to closeProcess, which must come last.
// Libraries follow a similar path, from loadSystemLibrary through findLibraryFunction to
// freeLibrary.
void Win32Os::suppressFileErrorBoxes() { SetErrorMode(SEM_NOOPENFILEERRORBOX); }

const char* Win32Os::commandLine() { return GetCommandLineA(); }

// A path that does not fit is cut, and the result is then capacity, not 0.
size_t Win32Os::executablePath(char* buffer, size_t capacity) {
    return GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(capacity));
}

bool Win32Os::setEnvironmentVariable(const char* name, const char* value) {
    return SetEnvironmentVariableA(name, value) != 0;
}

bool Win32Os::expandEnvironment(const char* text, char* buffer, size_t capacity) {
    // The result counts the NUL; a result above capacity means it did not fit.
    DWORD needed = ExpandEnvironmentStringsA(text, buffer, static_cast<DWORD>(capacity));
    return needed != 0 && needed <= capacity;
}

bool Win32Os::setCurrentFolder(const char* path) { return SetCurrentDirectoryA(path) != 0; }

// When buffer is too small the result is the size needed, NUL included, so only a result below
// capacity is a length.
size_t Win32Os::systemFolder(char* buffer, size_t capacity) {
    return GetSystemDirectoryA(buffer, static_cast<UINT>(capacity));
}

bool Win32Os::platformIsNt() {
    OSVERSIONINFOA version = {};
    // GetVersionExA fails unless the size is set first; a failure reads as not NT.
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

uint16_t Win32Os::userDefaultLanguage() { return GetUserDefaultLangID(); }

bool Win32Os::isLeadByte(uint8_t byte) { return IsDBCSLeadByte(byte) != 0; }

void Win32Os::exitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

ProcessHandle Win32Os::startProgram(const char* program, const char* parameters,
                                    const char* workingFolder) {
    SHELLEXECUTEINFOA execute = {};
    execute.cbSize = sizeof execute;
    // Without this flag hProcess stays null and there would be nothing to wait on.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS;
    execute.lpFile = program;
    execute.lpParameters = parameters;
    execute.lpDirectory = workingFolder;
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExA(&execute)) return nullptr;
    return execute.hProcess;
}

bool Win32Os::waitForProcess(ProcessHandle process, uint32_t milliseconds) {
    // A timeout and a failed wait both give false; 0 milliseconds just polls.
    return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
}

// Ask after the wait succeeds: a running process reports STILL_ACTIVE (259).
uint32_t Win32Os::processExitCode(ProcessHandle process) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

void Win32Os::closeProcess(ProcessHandle process) { CloseHandle(process); }

LibraryHandle Win32Os::loadSystemLibrary(const char* name) {
    // Systems with SetDefaultDllDirectories understand the search flag; older
    // ones get the full path, so neither looks beside the launcher.
    if (GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories"))
        return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    char path[MAX_PATH + 16];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    // The 2 counts the backslash and the NUL. With a 259-character folder, a 15-character name
    // just fills the 276 bytes.
    if (lstrlenA(name) + length + 2 > sizeof path) return nullptr;
    lstrcatA(path, "\\");
    lstrcatA(path, name);
    // With a full path, this flag makes the search for the library's own dependencies start in its
    // folder, not the launcher's.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* Win32Os::findLibraryFunction(LibraryHandle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void Win32Os::freeLibrary(LibraryHandle library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace vexa
