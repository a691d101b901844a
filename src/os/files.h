#pragma once
// The files role of the platform seam: the launcher's own executable, the
// placed package and transform, temporary files, folders and file locks.

#include "os/os_types.h"

namespace vexa {

class Files {
public:
    virtual FileHandle openForReading(const char* path) = 0;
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
    virtual bool deleteFile(const char* path) = 0;
    virtual bool createFolder(const char* path) = 0;
    // The temporary folder as the system reports it (ends in a backslash).
    virtual size_t temporaryFolder(char* buffer, size_t capacity) = 0;
    // A new unique, empty file in folder, named from prefix; false on failure.
    virtual bool createTempFile(const char* folder, const char* prefix, char* buffer, size_t capacity) = 0;
    // Opens path for reading so that nobody can write, replace or delete it
    // while the lock is held; null on failure.
    virtual FileLockHandle lockFileAgainstChanges(const char* path) = 0;
    virtual void unlockFile(FileLockHandle lock) = 0;
    // The low 32 bits of a file's last-write time, opened with shared read
    // access; 0 when it cannot be opened.
    virtual uint32_t fileWriteTimeLow(const char* path) = 0;
    // The short (8.3) form of an existing path; its length, 0 on failure
    // (a result that does not fit counts as a failure).
    virtual size_t shortPathName(const char* path, char* buffer, size_t capacity) = 0;

protected:
    ~Files() = default;
};

}  // namespace vexa
