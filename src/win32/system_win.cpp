// The system: platform family, language, code page, system and Windows folders, the
// administrator test, the restart and the signature check.

#include "win32/system_library_win.h"
#include "win32/win32_os.h"

#include <softpub.h>   // after <windows.h>
#include <wintrust.h>

namespace vexa {

namespace {

using WinVerifyTrustCall = LONG(WINAPI*)(HWND, GUID*, LPVOID);

}  // namespace

// A failed version query gives false, the same answer as the Windows 9x family.
bool Win32Os::platformIsNt() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

uint16_t Win32Os::userDefaultLanguage() { return GetUserDefaultLangID(); }

bool Win32Os::isLeadByte(uint8_t byte) { return IsDBCSLeadByte(byte) != 0; }

// With TCI_SRCCHARSET the system takes the character set number itself in the pointer argument,
// hence the cast of a number to a pointer. A set the system cannot translate counts as matching.
// For RUSSIAN_CHARSET, ciACP is 1251, so the result is true only where the ANSI code page is 1251.
bool Win32Os::charSetIsSystems(uint8_t charSet) {
    CHARSETINFO info;
    return !TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(charSet)), &info, TCI_SRCCHARSET) ||
           info.ciACP == GetACP();
}

// The length excludes the NUL when the path fits. A result of capacity or more is the size needed,
// and the buffer then holds no usable path.
size_t Win32Os::systemFolder(char* buffer, size_t capacity) {
    return GetSystemDirectoryA(buffer, static_cast<UINT>(capacity));
}

size_t Win32Os::windowsFolder(char* buffer, size_t capacity) {
    return GetWindowsDirectoryA(buffer, static_cast<UINT>(capacity));
}

// Only whether the open succeeds matters, so the handle is closed at once. processAccount builds
// its elevated flag on this answer.
bool Win32Os::canOpenServiceManager() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
    if (!manager) return false;
    CloseServiceHandle(manager);
    return true;
}

void Win32Os::enableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    // Wrapped only after success: OwnedHandle treats INVALID_HANDLE_VALUE as empty, not null, so a
    // null token would be passed to CloseHandle.
    win32::OwnedHandle ownedToken(token);
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The privilege's LUID is assigned by the running system, so it is looked up by name. The
    // adjustment can enable only a privilege the account already holds, and its outcome is not
    // reported.
    if (LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
}

bool Win32Os::restartSystem() { return ExitWindowsEx(EWX_REBOOT, 0) != 0; }

// Zero is WinVerifyTrust's success. Each early return gives a nonzero code, so a check that could
// not be made never reads as a success.
int32_t Win32Os::verifyFileSignature(FileLockHandle lock, const char* path) {
    // Loaded at run time: Windows 9x has no WINTRUST.DLL.
    win32::OwnedLibrary library(win32::LoadSystemLibrary("WINTRUST.DLL"));
    if (!library) return static_cast<int32_t>(TRUST_E_PROVIDER_UNKNOWN);
    auto verify = win32::LibraryEntry<WinVerifyTrustCall>(library.get(), "WinVerifyTrust");
    if (!verify) return static_cast<int32_t>(TRUST_E_PROVIDER_UNKNOWN);
    WCHAR widePath[MAX_PATH];
    // The -1 converts the NUL as well. A path that does not fit in MAX_PATH wide characters fails
    // here.
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH))
        return static_cast<int32_t>(TRUST_E_NOSIGNATURE);
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath;
    // With an open handle given, the check reads the locked file itself rather than opening the
    // path again.
    file.hFile = lock;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG result = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The verify step leaves its state in data, so the same structure must go back with the close
    // action to free it. This has to come before the return, where the library is unloaded, and
    // its own result is dropped in favour of the first.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}

void Win32Os::windowsVersion(uint32_t& major, uint32_t& minor, uint32_t& build) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    major = version.dwMajorVersion;
    minor = version.dwMinorVersion;
    // Windows 9x puts the version into the high word: 0x040A08AE becomes 0x08AE, build 2222.
    build = version.dwBuildNumber & 0xFFFF;
}

bool Win32Os::runsAsLocalSystem() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    win32::OwnedHandle ownedToken(token);
    DWORD size = 0;
    union {
        TOKEN_USER user;
        BYTE bytes[128];
    } user;
    // S-1-5-18: revision 1, one sub-authority, NT authority 5, 18.
    static const BYTE kLocalSystemSid[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    return GetTokenInformation(token, TokenUser, &user, sizeof user, &size) &&
           memcmp(user.user.User.Sid, kLocalSystemSid, sizeof kLocalSystemSid) == 0;
}

// IsWow64Process2 (Windows 10 1511 and later) names the machine, ARM64
// included; before it, a WoW64 process runs on x64.
NativeMachine Win32Os::nativeMachine() {
    using IsWow64Process2Call = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    using IsWow64ProcessCall = BOOL(WINAPI*)(HANDLE, BOOL*);
    HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    auto second = reinterpret_cast<IsWow64Process2Call>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process2")));
    USHORT process = 0, native = 0;
    if (second && second(GetCurrentProcess(), &process, &native)) {
        if (native == IMAGE_FILE_MACHINE_ARM64) return NativeMachine::Arm64;
        if (native == IMAGE_FILE_MACHINE_AMD64) return NativeMachine::X64;
        return NativeMachine::X86;
    }
    auto first = reinterpret_cast<IsWow64ProcessCall>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL wow64 = FALSE;
    return first && first(GetCurrentProcess(), &wow64) && wow64 ? NativeMachine::X64 : NativeMachine::X86;
}

void Win32Os::localTime(LocalTime& time) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Filled by position, so the order must follow LocalTime's fields; the weekday of SYSTEMTIME
    // is left out.
    time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace vexa
