/*
 * Gives the launcher one object through which it reaches Windows, and declares the procedures that
 * its dialog templates name. Handles stay with the caller: a file, window, font, process, library
 * or registry key goes from the method that opened it, through those that use it, to the one that
 * releases it. Functions of run-time loaded DLLs take more steps: loadSystemLibrary gives the
 * library, findLibraryFunction an untyped entry point, and methods such as queryFileVersion and
 * msiProductInfo call through such a pointer. That library has to stay loaded until the last of
 * these calls.
 */
#pragma once
// The real platform: every vexa::Os method as one or a few Win32 calls, the
// result passed back as the system gives it. Split by area into
// process_win.cpp, files_win.cpp, registry_win.cpp, ui_win.cpp and
// system_win.cpp; the download client's part is net_os_win.cpp.

#include <windows.h>

#include "os/os.h"

namespace vexa {

// Adds no data members, so nothing is remembered between calls and each handle has to be passed in
// again. Keep it that way: the launcher's one object is a static in winmain_win.cpp, and the
// process entry runs no static constructors, so a member that needs one would stay unconstructed.
class Win32Os : public Os {
public:
    // --- process ---------------------------------------------------------
    void suppressFileErrorBoxes() override;
    const char* commandLine() override;
    size_t executablePath(char* buffer, size_t capacity) override;
    bool setEnvironmentVariable(const char* name, const char* value) override;
    bool expandEnvironment(const char* text, char* buffer, size_t capacity) override;
    bool setCurrentFolder(const char* path) override;
    size_t systemFolder(char* buffer, size_t capacity) override;
    bool platformIsNt() override;
    uint16_t userDefaultLanguage() override;
    bool isLeadByte(uint8_t byte) override;
    void exitProcess(int code) override;

    // --- files -----------------------------------------------------------
    FileHandle openForReading(const char* path) override;
    FileHandle openForReadWrite(const char* path) override;
    FileHandle createOrTruncate(const char* path) override;
    // The count is a signed 32-bit number, so one call covers at most 2,147,483,647 bytes, while
    // seekFile takes 64-bit offsets. A larger block has to be read in several calls.
    int32_t readFile(FileHandle file, void* buffer, int32_t count) override;
    int32_t writeFile(FileHandle file, const void* data, int32_t count) override;
    int64_t seekFile(FileHandle file, int64_t offset, SeekFrom from) override;
    void closeFile(FileHandle file) override;
    bool deleteFile(const char* path) override;
    bool createFolder(const char* path) override;
    size_t temporaryFolder(char* buffer, size_t capacity) override;
    bool createTempFile(const char* folder, const char* prefix, char* buffer, size_t capacity) override;

    // --- registry --------------------------------------------------------
    bool registryKeyExists(RegistryRoot root, const char* key) override;
    bool readRegistryText(RegistryRoot root, const char* key, const char* value, char* buffer,
                          size_t capacity) override;
    bool writeRegistryText(RegistryRoot root, const char* key, const char* value,
                           const char* text) override;
    bool deleteRegistryValue(RegistryRoot root, const char* key, const char* value) override;

    // --- INI profile -----------------------------------------------------
    size_t readProfileText(const char* iniPath, const char* section, const char* key,
                           const char* fallback, char* buffer, size_t capacity) override;
    int readProfileInt(const char* iniPath, const char* section, const char* key,
                       int fallback) override;

    // --- user interface --------------------------------------------------
    int messageBox(const char* text, const char* caption, uint32_t style) override;
    // MessageText falls back to this when no text is configured, with the VEXA_STRING numbers of
    // message_texts.h as id.
    size_t loadResourceString(int id, char* buffer, size_t capacity) override;
    intptr_t runModalDialog(DialogId id) override;
    WindowHandle createProgressWindow() override;
    // Returns null when the window cannot be created. Socket events posted to it reach the
    // download client only while the creating thread dispatches its messages.
    WindowHandle createSocketEventWindow() override;
    void destroyWindow(WindowHandle window) override;
    void setWindowText(WindowHandle window, const char* text) override;
    void setControlText(WindowHandle window, int control, const char* text) override;
    void setProgressPosition(WindowHandle window, int position) override;
    bool dispatchOneMessage() override;
    void deleteFont(FontHandle font) override;
    void addListEntry(WindowHandle dialog, int control, const char* text) override;
    void selectListEntry(WindowHandle dialog, int control, int index) override;
    int selectedListEntry(WindowHandle dialog, int control) override;
    size_t controlText(WindowHandle dialog, int control, char* buffer, size_t capacity) override;
    // The result given here is what runModalDialog returns. The password dialog passes its command
    // number, 1 for OK or 2 for Cancel, and treats a result of -1 as a dialog that could not be
    // created.
    void endDialog(WindowHandle dialog, intptr_t result) override;

    // --- child processes -------------------------------------------------
    ProcessHandle startProgram(const char* program, const char* parameters,
                               const char* workingFolder) override;
    bool waitForProcess(ProcessHandle process, uint32_t milliseconds) override;
    uint32_t processExitCode(ProcessHandle process) override;
    void closeProcess(ProcessHandle process) override;

    // --- run-time loaded system libraries --------------------------------
    LibraryHandle loadSystemLibrary(const char* name) override;
    // The result may be null and has to be tested before the call, as verifyFileSignature does. It
    // is valid only until freeLibrary unloads the library.
    void* findLibraryFunction(LibraryHandle library, const char* name) override;
    void freeLibrary(LibraryHandle library) override;

    // --- prerequisite runtimes, previous version, restart (system_win.cpp)
    bool queryFileVersion(void* getInfo, void* queryValue, const char* path, void* buffer, uint32_t capacity,
                          uint32_t& versionMS, uint32_t& versionLS) override;
    // The key returned here is what the enumerate, delete and set calls below work on, so
    // closeRegistryKey has to come last.
    void* openRegistryKeyForChange(RegistryRoot root, const char* key) override;
    bool enumerateRegistryValue(void* key, uint32_t index, char* name, size_t capacity, uint32_t& type,
                                uint32_t& dataSize) override;
    bool deleteValueOfKey(void* key, const char* name) override;
    bool setValueOfKey(void* key, const char* name, uint32_t type, const void* data, uint32_t size) override;
    void closeRegistryKey(void* key) override;
    bool queryRegistryValueSize(RegistryRoot root, const char* key, const char* value, uint32_t& size) override;
    bool createRegistryText(RegistryRoot root, const char* key, const char* value, const char* text) override;
    bool canOpenServiceManager() override;
    // Returns kNoFile when the file already exists, where createOrTruncate would empty it.
    FileHandle createNewFile(const char* path) override;
    // Take the lock before verifyFileSignature and hold it until the file has been used. Released
    // in between, the file could be replaced after its signature was checked. Null means that no
    // lock was obtained, and then there is nothing to pass to unlockFile.
    void* lockFileAgainstChanges(const char* path) override;
    void unlockFile(void* lockedFile) override;
    // Returns 0 when Windows accepts the signature and an error code otherwise. A missing
    // WINTRUST.DLL also gives an error, so a file that could not be checked does not count as
    // signed.
    int32_t verifyFileSignature(void* lockedFile, const char* path) override;
    // Only the low 32 bits of a time in 100 ns units. They wrap about every 429 seconds
    // (4,294,967,296 x 100 ns), so the value cannot tell which of two files is newer. It is 0 when
    // the file cannot be opened.
    uint32_t fileWriteTimeLow(const char* path) override;
    void sleepMilliseconds(uint32_t milliseconds) override;
    // Wraps to 0 after about 49.7 days. Subtract two readings as unsigned numbers to get the time
    // between them, even across the wrap.
    uint32_t tickCount() override;
    // Has to come before restartSystem, because Windows NT refuses a restart without this
    // privilege. Failure is not reported here; it shows as false from restartSystem.
    void enableShutdownPrivilege() override;
    // True means that the shutdown has begun, not that it is complete: the launcher keeps running
    // for a while and still has to end itself.
    bool restartSystem() override;
    uint32_t msiProductInfo(void* entry, const char* productCode, const char* property, char* buffer,
                            uint32_t& size) override;
    uint32_t msiConfigureProduct(void* entry, const char* productCode, int installLevel,
                                 int installState) override;
    void showControl(WindowHandle window, int control, bool visible) override;
    void enableControl(WindowHandle window, int control, bool enabled) override;
    void startTimer(WindowHandle window, uint32_t id, uint32_t milliseconds) override;

    // --- progress window, dialog font, animation -------------------------
    int displayPixelsPerInch(WindowHandle window) override;
    FontHandle createDialogFont(int height, uint8_t charSet, const char* faceName) override;
    void setFontOfChildren(WindowHandle dialog, FontHandle font) override;
    bool hasControl(WindowHandle window, int control) override;
    bool resourceBytes(const char* type, int id, const void*& data, uint32_t& size) override;
    void openAnimationClip(WindowHandle window, int control, const char* path) override;
    void playAnimation(WindowHandle window, int control) override;
};

}  // namespace vexa

// The dialog procedures of the launcher's templates, exported by name.
extern "C" INT_PTR CALLBACK ProgressDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// extern "C" keeps C++ name mangling off, so that the name can be exported as written. Renaming a
// procedure means changing the template that refers to it as well.
extern "C" INT_PTR CALLBACK PasswordDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK LanguageDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
