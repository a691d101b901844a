#pragma once
// The system role of the platform seam: what the launcher asks about the
// system it runs on, the restart, and the trust in a downloaded file.

#include "os/os_types.h"

namespace vexa {

// The local wall-clock time, as the log stamps its lines.
struct LocalTime {
    uint16_t year = 0, month = 0, day = 0;
    uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

enum AccountBits : uint32_t {
    kAccountElevated = 1,      // an elevated token (or, before Vista, an administrator)
    kAccountLocalSystem = 2,   // LocalSystem, as deployment agents and services run setups
};

// The processor that Windows itself runs on, whatever this 32-bit process runs as.
enum class NativeMachine : uint8_t { X86, X64, Arm64 };

class System {
public:
    virtual bool platformIsNt() = 0;
    virtual uint16_t userDefaultLanguage() = 0;
    // True when byte starts a double-byte character in the ANSI code page, so
    // that path walks never take a trail byte for a backslash.
    virtual bool isLeadByte(uint8_t byte) = 0;
    // True when texts of this character set (a font's, as a payload stores
    // it) are spelt in the system's ANSI code page; also for a set that
    // names no code page of its own (DEFAULT_CHARSET).
    virtual bool charSetIsSystems(uint8_t charSet) = 0;
    // The system folder (where msiexec.exe and the system DLLs live), without
    // a trailing backslash.
    virtual size_t systemFolder(char* buffer, size_t capacity) = 0;
    // The Windows folder (where Windows 9x keeps WININIT.INI), without a
    // trailing backslash.
    virtual size_t windowsFolder(char* buffer, size_t capacity) = 0;
    // Opens the local service control manager with read, write and execute
    // access and closes it again: the administrator test.
    virtual bool canOpenServiceManager() = 0;
    // Enables SeShutdownPrivilege in the process token; results are not examined.
    virtual void enableShutdownPrivilege() = 0;
    // ExitWindowsEx(EWX_REBOOT, 0); false when the system refused.
    virtual bool restartSystem() = 0;
    // WinVerifyTrust with the Authenticode action over the whole chain, on the
    // locked file; 0 when the signature is trusted, else the result.
    virtual int32_t verifyFileSignature(FileLockHandle lock, const char* path) = 0;
    virtual void localTime(LocalTime& time) = 0;
    // The version the system reports (GetVersionExA); zeros when it reports none.
    virtual void windowsVersion(uint32_t& major, uint32_t& minor, uint32_t& build) = 0;
    // The process token's user is LocalSystem (S-1-5-18); false where the
    // token cannot be read, as on Windows 9x, which has no accounts.
    virtual bool runsAsLocalSystem() = 0;
    virtual NativeMachine nativeMachine() = 0;

protected:
    ~System() = default;
};

}  // namespace vexa
