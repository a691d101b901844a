// Files: the launcher's own executable, the placed package and transform,
// temporary files, locks. 64-bit positions throughout; SetFilePointer with
// its high part is used because it exists on every system the launcher runs on.

#include "win32/owned_win.h"
#include "win32/system_library_win.h"
#include "win32/win32_os.h"

#include <sddl.h>

namespace vexa {

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle open(const char* path, DWORD access, DWORD share, DWORD disposition) {
    HANDLE file = CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(file);
}

HANDLE openExisting(const char* path, DWORD share) {
    return CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Neither a link nor a reparse point nor a folder; with singleName, also not
// a second name of another file (a hard link).
bool isPlainFile(HANDLE file, bool singleName = false) {
    BY_HANDLE_FILE_INFORMATION information = {};
    return GetFileInformationByHandle(file, &information) &&
           !(information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
           (!singleName || information.nNumberOfLinks <= 1);
}

// A file we write, opened as the name itself: a link or reparse point there,
// or a second name of another file, is refused rather than written through.
// Truncated only after that check, so a hard link's data is never cut.
FileHandle openOwnFile(const char* path, DWORD disposition, bool truncate) {
    win32::OwnedHandle file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file || !isPlainFile(file.get(), true)) return kNoFile;
    if (truncate && !SetEndOfFile(file.get())) return kNoFile;
    return reinterpret_cast<FileHandle>(file.release());
}

// Loaded at run time: Windows 9x has no access lists, and the SDDL calls
// appeared with Windows 2000.
using OpenProcessTokenCall = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using GetTokenInformationCall = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
using SidToTextCall = BOOL(WINAPI*)(PSID, LPSTR*);
using TextToDescriptorCall = BOOL(WINAPI*)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
using GenerateRandomCall = BOOLEAN(WINAPI*)(PVOID, ULONG);

// Full access for the token's default owner and the administrators, passed on
// to what is created inside, nothing inherited from the temporary folder. An
// elevated administrator's default owner is the Administrators group, so an
// unelevated process of the same user gets no access at all. LocalFree it.
PSECURITY_DESCRIPTOR OwnerOnlyDescriptor(HMODULE advapi) {
    auto openToken = win32::LibraryEntry<OpenProcessTokenCall>(advapi, "OpenProcessToken");
    auto tokenInformation = win32::LibraryEntry<GetTokenInformationCall>(advapi, "GetTokenInformation");
    auto sidToText = win32::LibraryEntry<SidToTextCall>(advapi, "ConvertSidToStringSidA");
    auto textToDescriptor =
        win32::LibraryEntry<TextToDescriptorCall>(advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorA");
    if (!openToken || !tokenInformation || !sidToText || !textToDescriptor) return nullptr;
    HANDLE token = nullptr;
    if (!openToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    win32::OwnedHandle ownedToken(token);
    union {
        TOKEN_OWNER owner;
        BYTE room[128];   // the pointer and a SID of at most 68 bytes
    } information = {};
    DWORD got = 0;
    if (!tokenInformation(token, TokenOwner, &information, sizeof information, &got)) return nullptr;
    LPSTR owner = nullptr;
    if (!sidToText(information.owner.Owner, &owner)) return nullptr;
    char text[256] = "D:P(A;OICI;FA;;;";
    bool fits = lstrlenA(owner) < 160;
    if (fits) {
        lstrcatA(text, owner);
        lstrcatA(text, ")(A;OICI;FA;;;BA)");
    }
    LocalFree(owner);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!fits || !textToDescriptor(text, SDDL_REVISION_1, &descriptor, nullptr)) return nullptr;
    return descriptor;
}

}  // namespace

// Others may read and write alongside us, as with the classic file calls.
FileHandle Win32Os::openForReading(const char* path) {
    return open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

FileHandle Win32Os::openForReadWrite(const char* path) { return openOwnFile(path, OPEN_EXISTING, false); }

FileHandle Win32Os::createOrTruncate(const char* path) { return openOwnFile(path, OPEN_ALWAYS, true); }

FileHandle Win32Os::createNewFile(const char* path) {
    return open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
}

FileHandle Win32Os::openForAppend(const char* path) {
    FileHandle file = open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    if (file != kNoFile) SetFilePointer(handleOf(file), 0, nullptr, FILE_END);
    return file;
}

int32_t Win32Os::readFile(FileHandle file, void* buffer, int32_t count) {
    DWORD done = 0;
    if (count < 0 || !ReadFile(handleOf(file), buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
    return static_cast<int32_t>(done);
}

int32_t Win32Os::writeFile(FileHandle file, const void* data, int32_t count) {
    DWORD done = 0;
    if (count < 0 || !WriteFile(handleOf(file), data, static_cast<DWORD>(count), &done, nullptr)) return -1;
    return static_cast<int32_t>(done);
}

int64_t Win32Os::seekFile(FileHandle file, int64_t offset, SeekFrom from) {
    DWORD method = from == SeekFrom::Start ? FILE_BEGIN : from == SeekFrom::Current ? FILE_CURRENT : FILE_END;
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(handleOf(file), static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
    // The low part may legitimately be 0xFFFFFFFF; only the error code tells.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
    return (static_cast<int64_t>(high) << 32) | low;
}

void Win32Os::closeFile(FileHandle file) { CloseHandle(handleOf(file)); }

bool Win32Os::deleteFile(const char* path) {
    // Opened as the name itself (a link is not followed) and deleted with the handle.
    HANDLE file = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) return CloseHandle(file) != 0;
    // Windows 9x knows neither the DELETE right nor links.
    return GetLastError() == ERROR_INVALID_PARAMETER && DeleteFileA(path) != 0;
}

bool Win32Os::createFolder(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

bool Win32Os::isLink(const char* path) {
    DWORD found = GetFileAttributesA(path);
    return found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_REPARSE_POINT);
}

size_t Win32Os::temporaryFolder(char* buffer, size_t capacity) {
    return GetTempPathA(static_cast<DWORD>(capacity), buffer);
}

bool Win32Os::createTempFile(const char* folder, const char* prefix, char* buffer, size_t capacity) {
    // GetTempFileNameA writes up to MAX_PATH characters whatever we pass.
    char name[MAX_PATH];
    if (capacity) buffer[0] = '\0';
    if (GetTempFileNameA(folder, prefix, 0, name) == 0) return false;
    if (static_cast<size_t>(lstrlenA(name)) >= capacity) {
        DeleteFileA(name);
        return false;
    }
    lstrcpynA(buffer, name, static_cast<int>(capacity));
    return true;
}

FileLockHandle Win32Os::lockFileAgainstChanges(const char* path) {
    // Read sharing only: no writer, no rename, no delete while we hold it.
    // A link is opened as itself and refused, never followed.
    win32::OwnedHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file || !isPlainFile(file.get())) return nullptr;
    return file.release();
}

void Win32Os::unlockFile(FileLockHandle lock) { CloseHandle(lock); }

FileHandle Win32Os::lockedFile(FileLockHandle lock) { return reinterpret_cast<FileHandle>(lock); }

uint32_t Win32Os::fileWriteTimeLow(const char* path) {
    win32::OwnedHandle file(openExisting(path, FILE_SHARE_READ));
    if (!file) return 0;
    FILETIME written = {};
    GetFileTime(file.get(), nullptr, nullptr, &written);
    return written.dwLowDateTime;
}

bool Win32Os::randomBytes(void* buffer, size_t count) {
    // RtlGenRandom, exported as SystemFunction036 (Windows XP and later).
    win32::OwnedLibrary advapi(win32::LoadSystemLibrary("ADVAPI32.DLL"));
    if (!advapi) return false;
    auto generate = win32::LibraryEntry<GenerateRandomCall>(advapi.get(), "SystemFunction036");
    return generate && generate(buffer, static_cast<ULONG>(count));
}

bool Win32Os::createPrivateFolder(const char* path, bool ownerOnly) {
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    if (ownerOnly) {
        win32::OwnedLibrary advapi(win32::LoadSystemLibrary("ADVAPI32.DLL"));
        attributes.lpSecurityDescriptor = advapi ? OwnerOnlyDescriptor(advapi.get()) : nullptr;
        if (!attributes.lpSecurityDescriptor) return false;
    }
    BOOL made = CreateDirectoryA(path, ownerOnly ? &attributes : nullptr);
    if (attributes.lpSecurityDescriptor) LocalFree(attributes.lpSecurityDescriptor);
    DWORD found = made ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    return found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) &&
           !(found & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool Win32Os::removeFolder(const char* path) { return RemoveDirectoryA(path) != 0; }

size_t Win32Os::shortPathName(const char* path, char* buffer, size_t capacity) {
    // The result counts no NUL when it fit, and the needed size (NUL included) when not.
    DWORD length = GetShortPathNameA(path, buffer, static_cast<DWORD>(capacity));
    return length < capacity ? length : 0;
}

}  // namespace vexa
