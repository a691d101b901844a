/*
 * Binds the launcher's abstract Os interface to Windows in one concrete class, so callers work
 * through Os references and opaque handles. A handle from an open, create, lock or start method
 * goes back through the closing method of its own kind, and text results are written to buffers
 * the caller supplies with their capacity. Between calls the object keeps just a copy of the
 * window procedures and the error of the last failed program start.
 */
#pragma once
// The real platform: every method of the seam's roles as one or a few Win32
// calls, the result passed back as the system gives it. One file per role;
// the download client's part is net_os_win.cpp.

#include <windows.h>

#include "os/os.h"

namespace vexa {

// The composition root's procedures for the launcher's windows: the adapter
// creates the windows, the root owns what they do.
struct WindowProcedures {
    // A dialog procedure returns TRUE for a message it handled and FALSE to leave it to the dialog
    // manager; unlike a window procedure it must not call DefWindowProc.
    DLGPROC progressDialog;
    DLGPROC passwordDialog;
    DLGPROC languageDialog;
    // The hidden socket window's messages go here (the download client's t2).
    void(CALLBACK* socketEvent)(UINT message, WPARAM wParam, LPARAM lParam);
};

// The override on the role methods makes a signature changed in Os a compile error here instead of
// a silent second function.
class Win32Os final : public Os {
public:
    // constexpr: the launcher runs no static constructors, so its one
    // instance must be initialised at compile time.
    constexpr explicit Win32Os(const WindowProcedures& procedures) : procedures_(procedures) {}

    // --- files (files_win.cpp) -------------------------------------------
    FileHandle openForReading(const char* path) override;
    FileHandle openForReadWrite(const char* path) override;
    FileHandle createOrTruncate(const char* path) override;
    FileHandle createNewFile(const char* path) override;
    FileHandle openForAppend(const char* path) override;
    // Count and result are signed 32-bit, so one call covers at most 2147483647 bytes and larger
    // data needs a loop.
    int32_t readFile(FileHandle file, void* buffer, int32_t count) override;
    int32_t writeFile(FileHandle file, const void* data, int32_t count) override;
    int64_t seekFile(FileHandle file, int64_t offset, SeekFrom from) override;
    void closeFile(FileHandle file) override;
    bool deleteFile(const char* path) override;
    bool createFolder(const char* path) override;
    bool isLink(const char* path) override;
    size_t temporaryFolder(char* buffer, size_t capacity) override;
    bool createTempFile(const char* folder, const char* prefix, char* buffer, size_t capacity) override;
    // Take the lock before verifyFileSignature, which expects it, and keep it until the file has
    // been used: after an early unlockFile the file that was checked need not be the file that
    // runs.
    FileLockHandle lockFileAgainstChanges(const char* path) override;
    void unlockFile(FileLockHandle lock) override;
    FileHandle lockedFile(FileLockHandle lock) override;
    uint32_t fileWriteTimeLow(const char* path) override;
    bool randomBytes(void* buffer, size_t count) override;
    bool createPrivateFolder(const char* path, bool ownerOnly) override;
    bool removeFolder(const char* path) override;
    size_t shortPathName(const char* path, char* buffer, size_t capacity) override;

    // --- registry and INI profile (registry_win.cpp) -----------------------
    bool registryKeyExists(RegistryRoot root, const char* key) override;
    // No separate capacity is passed, so size must hold the room in data before the call and be
    // set again before the next one. view64 matters to a 32-bit process, whose default view of
    // HKLM\SOFTWARE is redirected on 64-bit Windows.
    bool readRegistryValue(RegistryRoot root, const char* key, const char* value, bool view64, uint32_t& type,
                           void* data, uint32_t& size) override;
    bool readRegistryText(RegistryRoot root, const char* key, const char* value, char* buffer,
                          size_t capacity) override;
    bool queryRegistryValueSize(RegistryRoot root, const char* key, const char* value, uint32_t& size) override;
    bool createRegistryText(RegistryRoot root, const char* key, const char* value, const char* text) override;
    bool deleteRegistryValue(RegistryRoot root, const char* key, const char* value) override;
    RegistryKeyHandle openRegistryKeyForChange(RegistryRoot root, const char* key) override;
    // Deleting during a walk can shift the indexes: if value 1 of 0, 1, 2 goes, the old 2 may
    // become 1, and continuing at 2 misses it.
    bool enumerateRegistryValue(RegistryKeyHandle key, uint32_t index, char* name, size_t capacity,
                                uint32_t& type, uint32_t& dataSize) override;
    bool deleteValueOfKey(RegistryKeyHandle key, const char* name) override;
    // size counts bytes, and for text types it includes the terminating NUL.
    bool setValueOfKey(RegistryKeyHandle key, const char* name, uint32_t type, const void* data,
                       uint32_t size) override;
    void closeRegistryKey(RegistryKeyHandle key) override;
    size_t readProfileText(const char* iniPath, const char* section, const char* key,
                           const char* fallback, char* buffer, size_t capacity) override;
    int readProfileInt(const char* iniPath, const char* section, const char* key,
                       int fallback) override;

    // --- windows and dialogs (ui_win.cpp, socket_window_win.cpp) -----------
    int messageBox(const char* text, const char* caption, uint32_t style, uint32_t codePage) override;
    size_t loadResourceString(int id, char* buffer, size_t capacity) override;
    // data points into the loaded module's own memory, so the caller neither frees nor writes it.
    bool resourceBytes(const char* type, int id, const void*& data, uint32_t& size) override;
    intptr_t runModalDialog(DialogId id, DialogEvents& events) override;
    // Ends a dialog run by runModalDialog, which then returns result; a window from
    // createProgressWindow is modeless and needs destroyWindow instead.
    void endDialog(WindowHandle dialog, intptr_t result) override;
    void addListEntry(WindowHandle dialog, int control, const char* text, uint32_t codePage) override;
    void selectListEntry(WindowHandle dialog, int control, int index) override;
    int selectedListEntry(WindowHandle dialog, int control) override;
    size_t controlText(WindowHandle dialog, int control, char* buffer, size_t capacity, uint32_t codePage) override;
    // Returns while the window is still open, so events must outlive it, and its messages arrive
    // only while the thread keeps pumping them, as with dispatchOneMessage.
    WindowHandle createProgressWindow(DialogEvents& events) override;
    WindowHandle createSocketEventWindow() override;
    void destroyWindow(WindowHandle window) override;
    void setWindowText(WindowHandle window, const char* text, uint32_t codePage) override;
    bool hasControl(WindowHandle window, int control) override;
    void setControlText(WindowHandle window, int control, const char* text, uint32_t codePage) override;
    void showControl(WindowHandle window, int control, bool visible) override;
    void enableControl(WindowHandle window, int control, bool enabled) override;
    void setProgressPosition(WindowHandle window, int position) override;
    bool measureControlText(WindowHandle window, int control, TextMeasure& measure) override;
    void growControl(WindowHandle window, int control, int32_t pixels) override;
    void cutControlText(WindowHandle window, int control) override;
    void startTimer(WindowHandle window, uint32_t id, uint32_t milliseconds) override;
    bool dispatchOneMessage() override;
    int displayPixelsPerInch(WindowHandle window) override;
    FontHandle createDialogFont(int height, uint8_t charSet, const char* faceName, bool messageFont) override;
    void setFontOfChildren(WindowHandle dialog, FontHandle font) override;
    // Controls do not own a font set on them, so delete it only once the dialog no longer draws
    // with it.
    void deleteFont(FontHandle font) override;
    LibraryHandle openVideoLibrary() override;
    bool videoPlaybackAvailable(LibraryHandle videoLibrary) override;
    void closeVideoLibrary(LibraryHandle videoLibrary) override;
    void openAnimationClip(WindowHandle window, int control, const char* path) override;
    void playAnimation(WindowHandle window, int control) override;

    // --- processes (process_win.cpp) ---------------------------------------
    void suppressFileErrorBoxes() override;
    const char* commandLine() override;
    size_t executablePath(char* buffer, size_t capacity) override;
    bool setEnvironmentVariable(const char* name, const char* value) override;
    bool expandEnvironment(const char* text, char* buffer, size_t capacity) override;
    bool setCurrentFolder(const char* path) override;
    ProcessHandle startProgram(const char* program, const char* parameters,
                               const char* workingFolder) override;
    size_t lastStartFailure(char* buffer, size_t capacity) override;
    bool waitForProcess(ProcessHandle process, uint32_t milliseconds) override;
    // Wait for the process to end first: Windows reports 259 (STILL_ACTIVE) as the exit code of
    // one that is still running.
    uint32_t processExitCode(ProcessHandle process) override;
    void closeProcess(ProcessHandle process) override;
    void sleepMilliseconds(uint32_t milliseconds) override;
    // Wraps to zero after about 49.7 days, so compare by unsigned subtraction: from 0xFFFFFF00 to
    // 0x00000100 gives 0x200, or 512 ms.
    uint32_t tickCount() override;

    // --- system (system_win.cpp) ---------------------------------------------
    bool platformIsNt() override;
    uint16_t userDefaultLanguage() override;
    // In double-byte code pages a trail byte can equal a backslash (0x5C), so code scanning a path
    // must step over both bytes of a pair.
    bool isLeadByte(uint8_t byte) override;
    size_t systemFolder(char* buffer, size_t capacity) override;
    size_t windowsFolder(char* buffer, size_t capacity) override;
    bool canOpenServiceManager() override;
    // Call before restartSystem, since the privilege is normally disabled in a process token.
    // Nothing is returned, so a failure here shows only when the restart is refused.
    void enableShutdownPrivilege() override;
    bool restartSystem() override;
    // A status, not a bool: zero is WinVerifyTrust's success value.
    int32_t verifyFileSignature(FileLockHandle lock, const char* path) override;
    void localTime(LocalTime& time) override;
    void windowsVersion(uint32_t& major, uint32_t& minor, uint32_t& build) override;
    bool runsAsLocalSystem() override;
    NativeMachine nativeMachine() override;
    bool charSetIsSystems(uint8_t charSet) override;

    // --- installer database and file version (installer_win.cpp) -----------
    bool installedProductVersion(const char* productCode, char* buffer, uint32_t capacity) override;
    // 39 is a braced GUID's 38 characters plus the NUL; the array reference lets the compiler
    // reject a buffer of another size.
    bool relatedProduct(const char* upgradeCode, uint32_t index, char (&productCode)[39]) override;
    bool installedProductSource(const char* productCode, char* buffer, uint32_t capacity) override;
    ProductRemoval removeProduct(const char* productCode) override;
    // Each half packs two 16-bit numbers: 5.1.2600.0 is MS 0x00050001 and LS 0x0A280000. Compare
    // MS first, then LS.
    bool fileVersion(const char* path, uint32_t& versionMS, uint32_t& versionLS) override;

    const WindowProcedures& procedures() const { return procedures_; }

private:
    WindowProcedures procedures_;
    // Kept because later Win32 calls may overwrite the thread's last error before lastStartFailure
    // is asked.
    DWORD lastStartError_ = 0;   // GetLastError of the last failed startProgram
};

}  // namespace vexa

