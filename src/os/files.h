#pragma once
// The files role of the platform seam: the launcher's own executable, the
// placed package and transform, temporary files, folders and file locks.

#include "os/os_types.h"

namespace vexa {

class Files {
public:
    virtual FileHandle openForReading(const char* path) = 0;
    // Both refuse a link or reparse point, and a file with a second name,
    // instead of writing through it.
    virtual FileHandle openForReadWrite(const char* path) = 0;
    // Creates the file, or truncates an existing one, and opens it for writing.
    virtual FileHandle createOrTruncate(const char* path) = 0;
    // Creates a file that must not exist yet (an existing name, link or not,
    // fails) and opens it for writing.
    virtual FileHandle createNewFile(const char* path) = 0;
    // Opens the file for writing at its end, creating it when it is missing;
    // others may read it meanwhile.
    virtual FileHandle openForAppend(const char* path) = 0;
    // Returns the number of bytes read or written, -1 on failure.
    virtual int32_t readFile(FileHandle file, void* buffer, int32_t count) = 0;
    virtual int32_t writeFile(FileHandle file, const void* data, int32_t count) = 0;
    // Returns the new absolute position, -1 on failure.
    virtual int64_t seekFile(FileHandle file, int64_t offset, SeekFrom from) = 0;
    virtual void closeFile(FileHandle file) = 0;
    // Deletes the file of that name; a link or reparse point there is removed
    // itself, never what it points at.
    virtual bool deleteFile(const char* path) = 0;
    virtual bool createFolder(const char* path) = 0;
    // True when path names a link, junction or other reparse point, seen as
    // itself and never followed; false for anything else and a missing name.
    virtual bool isLink(const char* path) = 0;
    // The temporary folder as the system reports it (ends in a backslash).
    virtual size_t temporaryFolder(char* buffer, size_t capacity) = 0;
    // A new unique, empty file in folder, named from prefix; false on failure.
    virtual bool createTempFile(const char* folder, const char* prefix, char* buffer, size_t capacity) = 0;
    // Opens path for reading so that nobody can write, replace or delete it
    // while the lock is held; null on failure, and for a link or reparse
    // point, which is never followed.
    virtual FileLockHandle lockFileAgainstChanges(const char* path) = 0;
    virtual void unlockFile(FileLockHandle lock) = 0;
    // The lock's own handle, to read the held file back through it (readFile,
    // seekFile); it belongs to the lock and goes with it, never closed alone.
    virtual FileHandle lockedFile(FileLockHandle lock) = 0;
    // The low 32 bits of a file's last-write time, opened with shared read
    // access; 0 when it cannot be opened.
    virtual uint32_t fileWriteTimeLow(const char* path) = 0;
    // Fills buffer with count bytes from the system's random number generator
    // (for names nobody can predict); false when the system has none.
    virtual bool randomBytes(void* buffer, size_t count) = 0;
    // Creates a folder that must not exist yet (any existing name, link or
    // not, fails). With ownerOnly its access is limited to its owner and the
    // administrators. False on failure, and when the new name is a link or
    // reparse point after all.
    virtual bool createPrivateFolder(const char* path, bool ownerOnly) = 0;
    // Removes an empty folder; a link in its place is removed itself.
    virtual bool removeFolder(const char* path) = 0;
    // The short (8.3) form of an existing path; its length, 0 on failure
    // (a result that does not fit counts as a failure).
    virtual size_t shortPathName(const char* path, char* buffer, size_t capacity) = 0;

protected:
    ~Files() = default;
};

}  // namespace vexa
