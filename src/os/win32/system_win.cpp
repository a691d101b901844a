// Version information, the administrator test, locked and new files, the
// signature check, MSI.DLL calls and the restart.

#include "os/win32/win32_os.h"

#include <softpub.h>   // after <windows.h>
#include <wintrust.h>

namespace vexa {

namespace {

using GetFileVersionInfoCall = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using VerQueryValueCall = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
using WinVerifyTrustCall = LONG(WINAPI*)(HWND, GUID*, LPVOID);
using MsiGetProductInfoCall = UINT(WINAPI*)(LPCSTR, LPCSTR, LPSTR, LPDWORD);
using MsiConfigureProductCall = UINT(WINAPI*)(LPCSTR, int, int);

// Entry points of system DLLs travel through the Os interface as void*, so this cast puts the real
// signature back just before the call. Nothing checks it: the alias named at the call must match
// the export, calling convention included, or the stack and arguments go wrong.
template <typename Call>
Call as(void* entry) {
    return reinterpret_cast<Call>(entry);
}

}  // namespace

// getInfo and queryValue are the entry points of GetFileVersionInfoA and VerQueryValueA, found by
// the caller beforehand. The first fills buffer with the file's version resource and the second
// only looks inside it. On false, versionMS and versionLS keep their old values.
bool Win32Os::queryFileVersion(void* getInfo, void* queryValue, const char* path, void* buffer, uint32_t capacity,
                               uint32_t& versionMS, uint32_t& versionLS) {
    if (!as<GetFileVersionInfoCall>(getInfo)(path, 0, capacity, buffer)) return false;
    void* fixed = nullptr;
    UINT length = 0;
    // The root block "\" holds the fixed, language-neutral version record. The length test keeps a
    // shorter block from being read as a whole VS_FIXEDFILEINFO.
    if (!as<VerQueryValueCall>(queryValue)(buffer, "\\", &fixed, &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    // fixed points into buffer, so the numbers are copied out here. Each half packs two 16-bit
    // parts: version 2.5 gives versionMS 0x00020005.
    versionMS = static_cast<VS_FIXEDFILEINFO*>(fixed)->dwFileVersionMS;
    versionLS = static_cast<VS_FIXEDFILEINFO*>(fixed)->dwFileVersionLS;
    return true;
}

// Serves as the administrator test: write access to the service database is by default granted to
// administrators only. The handle is closed at once, since only the success of the opening
// matters.
bool Win32Os::canOpenServiceManager() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
    if (!manager) return false;
    CloseServiceHandle(manager);
    return true;
}

FileHandle Win32Os::createNewFile(const char* path) {
    // CREATE_NEW fails when the path already exists, so an existing file is neither opened nor
    // emptied. Others may read the file while it is open, but not write to it.
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(file);
}

void* Win32Os::lockFileAgainstChanges(const char* path) {
    // Read sharing only: no writer, no rename, no delete while we hold it.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Failure becomes null here, unlike createNewFile, which reports kNoFile.
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void Win32Os::unlockFile(void* lockedFile) { CloseHandle(lockedFile); }

int32_t Win32Os::verifyFileSignature(void* lockedFile, const char* path) {
    // Loaded at run time: Windows 9x has no WINTRUST.DLL.
    LibraryHandle library = loadSystemLibrary("WINTRUST.DLL");
    if (!library) return static_cast<int32_t>(TRUST_E_PROVIDER_UNKNOWN);
    auto verify = as<WinVerifyTrustCall>(findLibraryFunction(library, "WinVerifyTrust"));
    if (!verify) {
        freeLibrary(library);
        return static_cast<int32_t>(TRUST_E_PROVIDER_UNKNOWN);
    }
    WCHAR widePath[MAX_PATH];
    // The count includes the NUL, so a path of up to 259 characters fits. A longer one makes the
    // conversion fail and is reported as unsigned instead of being cut.
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH)) {
        freeLibrary(library);
        return static_cast<int32_t>(TRUST_E_NOSIGNATURE);
    }
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath;
    // The handle held by the caller is passed along with the path, so the check reads the very
    // file that is locked.
    file.hFile = lockedFile;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG result = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The verify call leaves state data allocated in data. This second call releases it and has to
    // come before freeLibrary; its own result is dropped, as result already holds the verdict.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    freeLibrary(library);
    return result;
}

uint32_t Win32Os::fileWriteTimeLow(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // Zeroed first, so a failing GetFileTime also ends in 0, like a file that cannot be opened.
    FILETIME written = {};
    GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    return written.dwLowDateTime;
}

void Win32Os::sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

uint32_t Win32Os::tickCount() { return GetTickCount(); }

void Win32Os::enableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

bool Win32Os::restartSystem() { return ExitWindowsEx(EWX_REBOOT, 0) != 0; }

uint32_t Win32Os::msiProductInfo(void* entry, const char* productCode, const char* property, char* buffer,
                                 uint32_t& size) {
    // DWORD and uint32_t are distinct types, so the size goes through a local. It enters as the
    // buffer's capacity and comes back as the text's length without the NUL.
    DWORD characters = size;
    UINT result = as<MsiGetProductInfoCall>(entry)(productCode, property, buffer, &characters);
    size = characters;
    return result;
}

uint32_t Win32Os::msiConfigureProduct(void* entry, const char* productCode, int installLevel, int installState) {
    return as<MsiConfigureProductCall>(entry)(productCode, installLevel, installState);
}

}  // namespace vexa
