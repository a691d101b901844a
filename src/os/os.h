#pragma once
// The one seam between the launcher's logic and the platform.
//
// Every platform operation that the portable code needs is a method here,
// named after what it does for us. src/os/win32/ implements it with a few
// Win32 calls per method and no rules of its own; tests/support/fake_os/
// implements it as a scripted platform for host tests. Methods report
// failure the way the platform does (a null/invalid handle, false, -1); the
// Win32 adapter is the only place that turns GetLastError into anything.

#include <cstddef>
#include <cstdint>

namespace vexa {

using FileHandle = intptr_t;                // -1 (kNoFile) when an open failed
constexpr FileHandle kNoFile = -1;
using WindowHandle = void*;                 // a window or dialog; null when none
using LibraryHandle = void*;                // a loaded DLL; null when none
using ProcessHandle = void*;                // a started child process; null when none
using FontHandle = void*;

enum class SeekFrom { Start, Current, End };

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

// Buttons and results of message boxes, with the platform's values.
enum MessageBoxStyle : uint32_t {
    kBoxOk = 0x0,
    kBoxYesNo = 0x4,
    kBoxDefaultSecond = 0x100,   // the second button (No) is preselected
};
enum MessageBoxAnswer : int { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// The dialogs of the launcher, by template id.
enum DialogId : int { kPasswordDialog = 109, kProgressDialog = 110, kLanguageDialog = 111 };

// Controls of the progress window (dialog 110).
enum ProgressControl : int {
    kProgressCancelButton = 2,
    kProgressBar = 1007,
    kProgressText = 1009,
    kProgressAnimation = 112,
};

class Os {
public:
    virtual ~Os() = default;

    // --- process ---------------------------------------------------------
    virtual void suppressFileErrorBoxes() = 0;
    // The whole command line of the process as the system reports it.
    virtual const char* commandLine() = 0;
    // Full path of the launcher's executable; returns its length (0 on failure).
    virtual size_t executablePath(char* buffer, size_t capacity) = 0;
    virtual bool setEnvironmentVariable(const char* name, const char* value) = 0;
    // Expands %NAME% references; returns false when the result did not fit.
    virtual bool expandEnvironment(const char* text, char* buffer, size_t capacity) = 0;
    virtual bool setCurrentFolder(const char* path) = 0;
    // The system folder (where msiexec.exe and the system DLLs live), without
    // a trailing backslash.
    virtual size_t systemFolder(char* buffer, size_t capacity) = 0;
    virtual bool platformIsNt() = 0;
    virtual uint16_t userDefaultLanguage() = 0;
    // True when byte starts a double-byte character in the ANSI code page, so
    // that path walks never take a trail byte for a backslash.
    virtual bool isLeadByte(uint8_t byte) = 0;
    virtual void exitProcess(int code) = 0;

    // --- files -----------------------------------------------------------
    virtual FileHandle openForReading(const char* path) = 0;
    virtual FileHandle openForReadWrite(const char* path) = 0;
    // Creates the file, or truncates an existing one, and opens it for writing.
    virtual FileHandle createOrTruncate(const char* path) = 0;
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

    // --- registry --------------------------------------------------------
    virtual bool registryKeyExists(RegistryRoot root, const char* key) = 0;
    virtual bool readRegistryText(RegistryRoot root, const char* key, const char* value,
                                  char* buffer, size_t capacity) = 0;
    virtual bool writeRegistryText(RegistryRoot root, const char* key, const char* value,
                                   const char* text) = 0;
    virtual bool deleteRegistryValue(RegistryRoot root, const char* key, const char* value) = 0;

    // --- INI profile -----------------------------------------------------
    // GetPrivateProfileString semantics: a missing key gives the default, a
    // present empty key gives an empty text; the value is cut at capacity.
    virtual size_t readProfileText(const char* iniPath, const char* section, const char* key,
                                   const char* fallback, char* buffer, size_t capacity) = 0;
    virtual int readProfileInt(const char* iniPath, const char* section, const char* key,
                               int fallback) = 0;

    // --- user interface --------------------------------------------------
    virtual int messageBox(const char* text, const char* caption, uint32_t style) = 0;
    // A string of the launcher's string table; returns its length (0: none).
    virtual size_t loadResourceString(int id, char* buffer, size_t capacity) = 0;
    // Runs a modal dialog of the launcher without owner; returns its result
    // (-1 when it could not be created).
    virtual intptr_t runModalDialog(DialogId id) = 0;
    virtual WindowHandle createProgressWindow() = 0;
    // A hidden window that passes socket events (message 1025) on to the
    // download client, for a download while no progress window exists.
    virtual WindowHandle createSocketEventWindow() = 0;
    virtual void destroyWindow(WindowHandle window) = 0;
    virtual void setWindowText(WindowHandle window, const char* text) = 0;
    virtual void setControlText(WindowHandle window, int control, const char* text) = 0;
    virtual void setProgressPosition(WindowHandle window, int position) = 0;
    // Removes and dispatches one queued message; false when the queue was empty.
    virtual bool dispatchOneMessage() = 0;
    virtual void deleteFont(FontHandle font) = 0;
    // Controls of the modal dialogs (language list box, password edit).
    // Appends text at the end of a list box of dialog.
    virtual void addListEntry(WindowHandle dialog, int control, const char* text) = 0;
    virtual void selectListEntry(WindowHandle dialog, int control, int index) = 0;
    // The position of the selected list box entry, -1 when none is selected.
    virtual int selectedListEntry(WindowHandle dialog, int control) = 0;
    // The text of a control, cut at capacity (NUL included); returns its length.
    virtual size_t controlText(WindowHandle dialog, int control, char* buffer, size_t capacity) = 0;
    // Ends a modal dialog: runModalDialog then returns result.
    virtual void endDialog(WindowHandle dialog, intptr_t result) = 0;

    // --- child processes -------------------------------------------------
    // Starts program (a full path) with parameters; workingFolder may be null
    // (the child inherits ours). Returns null when the start failed.
    virtual ProcessHandle startProgram(const char* program, const char* parameters,
                                       const char* workingFolder) = 0;
    // Waits up to milliseconds; true when the process has ended.
    virtual bool waitForProcess(ProcessHandle process, uint32_t milliseconds) = 0;
    virtual uint32_t processExitCode(ProcessHandle process) = 0;
    virtual void closeProcess(ProcessHandle process) = 0;

    // --- run-time loaded system libraries --------------------------------
    // Loads a DLL from the system folder only, never from the launcher's or
    // the current folder. Null when it is missing.
    virtual LibraryHandle loadSystemLibrary(const char* name) = 0;
    virtual void* findLibraryFunction(LibraryHandle library, const char* name) = 0;
    virtual void freeLibrary(LibraryHandle library) = 0;

    // --- prerequisite runtimes, previous version, restart -----------------
    // Calls VERSION.DLL's GetFileVersionInfoA (getInfo) and VerQueryValueA
    // (queryValue) as found by findLibraryFunction: reads path's version
    // information into buffer and passes back the fixed file version words.
    virtual bool queryFileVersion(void* getInfo, void* queryValue, const char* path, void* buffer,
                                  uint32_t capacity, uint32_t& versionMS, uint32_t& versionLS) = 0;
    // An open registry key for reading and setting values; null when it cannot be opened.
    virtual void* openRegistryKeyForChange(RegistryRoot root, const char* key) = 0;
    // The value at index: its name, type and data size, without its data.
    // False at the end of the values or when the name does not fit.
    virtual bool enumerateRegistryValue(void* key, uint32_t index, char* name, size_t capacity,
                                        uint32_t& type, uint32_t& dataSize) = 0;
    virtual bool deleteValueOfKey(void* key, const char* name) = 0;
    virtual bool setValueOfKey(void* key, const char* name, uint32_t type, const void* data,
                               uint32_t size) = 0;
    virtual void closeRegistryKey(void* key) = 0;
    // The data size of a value, without reading its data; false when it cannot be queried.
    virtual bool queryRegistryValueSize(RegistryRoot root, const char* key, const char* value,
                                        uint32_t& size) = 0;
    // Creates or opens key (all access) and sets value to text as REG_SZ.
    virtual bool createRegistryText(RegistryRoot root, const char* key, const char* value,
                                    const char* text) = 0;
    // Opens the local service control manager with read, write and execute
    // access and closes it again: the administrator test.
    virtual bool canOpenServiceManager() = 0;
    // Creates a file that must not exist yet (an existing name, link or not,
    // fails) and opens it for writing.
    virtual FileHandle createNewFile(const char* path) = 0;
    // Opens path for reading so that nobody can write, replace or delete it
    // while the handle is open; null on failure.
    virtual void* lockFileAgainstChanges(const char* path) = 0;
    virtual void unlockFile(void* lockedFile) = 0;
    // WinVerifyTrust with the Authenticode action over the whole chain, on the
    // locked file; 0 when the signature is trusted, else the result.
    virtual int32_t verifyFileSignature(void* lockedFile, const char* path) = 0;
    // The low 32 bits of a file's last-write time, opened with shared read
    // access; 0 when it cannot be opened.
    virtual uint32_t fileWriteTimeLow(const char* path) = 0;
    virtual void sleepMilliseconds(uint32_t milliseconds) = 0;
    // Milliseconds since the system started (GetTickCount); wraps after 49.7 days.
    virtual uint32_t tickCount() = 0;
    // Enables SeShutdownPrivilege in the process token; results are not examined.
    virtual void enableShutdownPrivilege() = 0;
    // ExitWindowsEx(EWX_REBOOT, 0); false when the system refused.
    virtual bool restartSystem() = 0;
    // MSI.DLL's MsiGetProductInfoA (entry) as found by findLibraryFunction;
    // returns its result (0: success), size in characters both ways.
    virtual uint32_t msiProductInfo(void* entry, const char* productCode, const char* property,
                                    char* buffer, uint32_t& size) = 0;
    // MSI.DLL's MsiConfigureProductA (entry); returns its result.
    virtual uint32_t msiConfigureProduct(void* entry, const char* productCode, int installLevel,
                                         int installState) = 0;
    // Shows or hides, enables or disables a control of a window.
    virtual void showControl(WindowHandle window, int control, bool visible) = 0;
    virtual void enableControl(WindowHandle window, int control, bool enabled) = 0;
    // SetTimer on window: WM_TIMER with id every period milliseconds.
    virtual void startTimer(WindowHandle window, uint32_t id, uint32_t milliseconds) = 0;

    // --- progress window, dialog font, animation (ui) ----------------------
    // LOGPIXELSY of a device context of window.
    virtual int displayPixelsPerInch(WindowHandle window) = 0;
    // CreateFontA with height (negative: character height), normal weight,
    // charSet and faceName, defaults for the rest; null on failure.
    virtual FontHandle createDialogFont(int height, uint8_t charSet, const char* faceName) = 0;
    // Sends WM_SETFONT (redraw) with font to every child window of dialog, at every depth.
    virtual void setFontOfChildren(WindowHandle dialog, FontHandle font) = 0;
    virtual bool hasControl(WindowHandle window, int control) = 0;
    // The bytes of a resource of the launcher's own module; false when it has none.
    virtual bool resourceBytes(const char* type, int id, const void*& data, uint32_t& size) = 0;
    // ACM_OPEN of an animation control with a clip file; ACM_PLAY repeating without end.
    virtual void openAnimationClip(WindowHandle window, int control, const char* path) = 0;
    virtual void playAnimation(WindowHandle window, int control) = 0;
};

}  // namespace vexa
