#pragma once
// The file version role of the platform seam: the fixed version of an
// executable or DLL, read through VERSION.DLL, which the platform loads from
// the system folder only for each reading.

#include "os/os_types.h"

namespace vexa {

class FileVersions {
public:
    // The fixed file version words of path; false when VERSION.DLL or one of
    // its entries is missing, or the file has no version information. The
    // first 1,536 bytes of the version information are read.
    virtual bool fileVersion(const char* path, uint32_t& versionMS, uint32_t& versionLS) = 0;

protected:
    ~FileVersions() = default;
};

}  // namespace vexa
