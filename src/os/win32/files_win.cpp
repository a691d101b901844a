// Files: the launcher's own executable, the placed package and transform,
// temporary files, locks. 64-bit positions throughout; SetFilePointer with
// its high part is used because it exists on every system the launcher runs on.

#include "os/win32/owned_win.h"
#include "os/win32/win32_os.h"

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

}  // namespace

// Others may read and write alongside us, as with the classic file calls.
FileHandle Win32Os::openForReading(const char* path) {
    return open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

FileHandle Win32Os::openForReadWrite(const char* path) {
    return open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
}

FileHandle Win32Os::createOrTruncate(const char* path) {
    return open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
}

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

bool Win32Os::deleteFile(const char* path) { return DeleteFileA(path) != 0; }

bool Win32Os::createFolder(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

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
    HANDLE file = openExisting(path, FILE_SHARE_READ);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void Win32Os::unlockFile(FileLockHandle lock) { CloseHandle(lock); }

uint32_t Win32Os::fileWriteTimeLow(const char* path) {
    win32::OwnedHandle file(openExisting(path, FILE_SHARE_READ));
    if (!file) return 0;
    FILETIME written = {};
    GetFileTime(file.get(), nullptr, nullptr, &written);
    return written.dwLowDateTime;
}

size_t Win32Os::shortPathName(const char* path, char* buffer, size_t capacity) {
    // The result counts no NUL when it fit, and the needed size (NUL included) when not.
    DWORD length = GetShortPathNameA(path, buffer, static_cast<DWORD>(capacity));
    return length < capacity ? length : 0;
}

}  // namespace vexa
