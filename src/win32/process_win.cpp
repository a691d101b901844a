// Processes: our own process, its environment and time, and child programs.

#include "win32/win32_os.h"

#include <shellapi.h>  // after <windows.h>

namespace vexa {

void Win32Os::suppressFileErrorBoxes() { SetErrorMode(SEM_NOOPENFILEERRORBOX); }

const char* Win32Os::commandLine() { return GetCommandLineA(); }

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

ProcessHandle Win32Os::startProgram(const char* program, const char* parameters,
                                    const char* workingFolder) {
    // No error box of the shell's own: it would wait for a click even in a
    // silent run. The launcher reports the failure itself.
    SHELLEXECUTEINFOA execute = {};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    execute.lpFile = program;
    execute.lpParameters = parameters;
    execute.lpDirectory = workingFolder;
    execute.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExA(&execute)) return execute.hProcess;
    lastStartError_ = GetLastError();
    return nullptr;
}

size_t Win32Os::lastStartFailure(char* buffer, size_t capacity) {
    if (capacity == 0) return 0;
    buffer[0] = '\0';
    return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                          nullptr, lastStartError_, 0, buffer, static_cast<DWORD>(capacity), nullptr);
}

bool Win32Os::waitForProcess(ProcessHandle process, uint32_t milliseconds) {
    return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
}

uint32_t Win32Os::processExitCode(ProcessHandle process) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

void Win32Os::closeProcess(ProcessHandle process) { CloseHandle(process); }

void Win32Os::sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

uint32_t Win32Os::tickCount() { return GetTickCount(); }

}  // namespace vexa
