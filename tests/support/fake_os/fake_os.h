#pragma once
// A scripted platform for host tests: files, registry and INI files in memory,
// message boxes and dialogs answered from scripts, child processes that end
// with scripted exit codes. Every call that matters to a test is recorded.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "os/os.h"

namespace vexa::test {

struct ShownBox {
    std::string text;
    std::string caption;
    uint32_t style;
    uint32_t codePage = 0;
};

struct StartedProgram {
    std::string program;
    std::string parameters;
    std::string workingFolder;   // empty when none was given
};

class FakeOs : public Os {
public:
    FakeOs();

    // --- scripting -----------------------------------------------------------
    std::string commandLineText = "setup.exe";
    std::string executable = "C:\\Setup\\setup.exe";
    std::string systemFolderPath = "C:\\windows\\system32";
    std::string windowsFolderPath = "C:\\windows";
    std::string temporaryFolderPath = "C:\\Temp\\";
    bool ntPlatform = true;
    uint16_t userLanguage = 1033;

    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> folders;            // created, in order
    std::vector<std::string> links;              // names that are links (folders or files)
    std::vector<std::string> pathsWritten;       // every file created or opened for writing, in order
    // Writes to a file fail once it holds this many bytes (a full disk).
    int64_t diskSpace = INT64_MAX;
    std::vector<std::string> unwritablePaths;    // createOrTruncate/openForReadWrite fail
    int tempFileCounter = 0;

    std::map<std::string, std::string> environment;
    std::string currentFolder;

    // registry: "ROOT\\key" -> value -> text
    std::map<std::string, std::map<std::string, std::string>> registry;
    // REG_DWORD values: "HKCU\\key|value" -> number
    std::map<std::string, uint32_t> registryNumbers;
    void setRegistry(RegistryRoot root, const std::string& key, const std::string& value,
                     const std::string& text);
    bool hasRegistryValue(RegistryRoot root, const std::string& key, const std::string& value) const;
    std::string registryText(RegistryRoot root, const std::string& key, const std::string& value) const;

    // INI files: path -> section -> key -> value (lookups ignore letter case)
    std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> profiles;
    void setIni(const std::string& path, const std::string& text);

    std::map<int, std::string> resourceStrings;  // filled with the built-in texts

    std::vector<ShownBox> boxes;
    std::deque<int> boxAnswers;                  // default: OK, or No for Yes/No

    // Answers runModalDialog; the default returns 2 (Cancel). Tests play the
    // dialog's events on the phase's record themselves.
    std::function<intptr_t(DialogId)> onDialog;
    std::vector<DialogId> dialogsShown;

    bool progressWindowFails = false;
    int progressWindowsCreated = 0;
    WindowHandle liveProgressWindow = nullptr;
    std::vector<int> progressPositions;
    std::map<int, std::string> controlTexts;     // of the progress window
    std::map<int, uint32_t> controlCodePages;    // ... and the code page each was set in
    std::string progressCaption;
    uint32_t captionCodePage = 0;

    // Called at every message pump step (dispatchOneMessage), e.g. to press Cancel.
    std::function<void()> onPump;
    int pumpCalls = 0;

    std::vector<StartedProgram> started;
    std::deque<uint32_t> exitCodes;              // default 0
    bool startFails = false;
    std::string startFailureText = "%1 is not a valid Win32 application.";
    std::map<std::string, std::string> shortPaths;   // path -> its 8.3 form; missing: no short form
    std::function<void(const StartedProgram&)> onStart;

    // The system DLLs that the platform may load, by lower-case name, with
    // their exports; every load the platform makes, by the name it asks for.
    std::vector<std::string> librariesLoaded;
    std::map<std::string, std::map<std::string, void*>> libraries;  // name -> exports
    // Loads name as the adapter does, from the scripted libraries; null when missing.
    LibraryHandle loadLibrary(const char* name);
    bool libraryExports(LibraryHandle library, const char* name);

    std::vector<FontHandle> fontsDeleted;

    // --- helpers for tests ---------------------------------------------------
    bool fileExists(const std::string& path) const { return files.count(path) != 0; }
    std::string fileText(const std::string& path) const;

    // --- Os: every role -------------------------------------------------------
    void suppressFileErrorBoxes() override {}
    const char* commandLine() override { return commandLineText.c_str(); }
    size_t executablePath(char* buffer, size_t capacity) override;
    bool setEnvironmentVariable(const char* name, const char* value) override;
    bool expandEnvironment(const char* text, char* buffer, size_t capacity) override;
    bool setCurrentFolder(const char* path) override { currentFolder = path; return true; }
    size_t systemFolder(char* buffer, size_t capacity) override;
    size_t windowsFolder(char* buffer, size_t capacity) override;
    bool platformIsNt() override { return ntPlatform; }
    uint16_t userDefaultLanguage() override { return userLanguage; }
    std::vector<uint8_t> leadBytes;              // empty: a single-byte code page
    bool isLeadByte(uint8_t byte) override {
        return std::find(leadBytes.begin(), leadBytes.end(), byte) != leadBytes.end();
    }

    FileHandle openForReading(const char* path) override;
    FileHandle openForReadWrite(const char* path) override;
    FileHandle createOrTruncate(const char* path) override;
    FileHandle openForAppend(const char* path) override;
    int32_t readFile(FileHandle file, void* buffer, int32_t count) override;
    int32_t writeFile(FileHandle file, const void* data, int32_t count) override;
    int64_t seekFile(FileHandle file, int64_t offset, SeekFrom from) override;
    void closeFile(FileHandle file) override;
    bool deleteFile(const char* path) override;
    bool createFolder(const char* path) override;
    bool isLink(const char* path) override {
        return std::find(links.begin(), links.end(), path) != links.end();
    }
    size_t temporaryFolder(char* buffer, size_t capacity) override;
    bool createTempFile(const char* folder, const char* prefix, char* buffer, size_t capacity) override;

    bool registryKeyExists(RegistryRoot root, const char* key) override;
    // Typed values first (setTypedValue; the 64-bit view's keys under
    // "64|" + the key), then the text values as REG_SZ.
    bool readRegistryValue(RegistryRoot root, const char* key, const char* value, bool view64, uint32_t& type,
                           void* data, uint32_t& size) override;
    bool readRegistryText(RegistryRoot root, const char* key, const char* value, char* buffer,
                          size_t capacity) override;
    bool deleteRegistryValue(RegistryRoot root, const char* key, const char* value) override;

    size_t readProfileText(const char* iniPath, const char* section, const char* key,
                           const char* fallback, char* buffer, size_t capacity) override;
    int readProfileInt(const char* iniPath, const char* section, const char* key,
                       int fallback) override;

    int messageBox(const char* text, const char* caption, uint32_t style, uint32_t codePage) override;
    size_t loadResourceString(int id, char* buffer, size_t capacity) override;
    intptr_t runModalDialog(DialogId id, DialogEvents& events) override;
    WindowHandle createProgressWindow(DialogEvents& events) override;
    int socketEventWindowsCreated = 0;
    WindowHandle createSocketEventWindow() override {
        ++socketEventWindowsCreated;
        return reinterpret_cast<WindowHandle>(nextWindow_++);
    }
    void destroyWindow(WindowHandle window) override;
    void setWindowText(WindowHandle window, const char* text, uint32_t codePage) override;
    void setControlText(WindowHandle window, int control, const char* text, uint32_t codePage) override;
    void setProgressPosition(WindowHandle window, int position) override;
    // Text heights by control, for measureControlText; none: the control has
    // no text to fit (false).
    std::map<int, TextMeasure> textMeasures;
    std::map<int, int32_t> controlGrowth;        // growControl's pixels, added up by control
    std::vector<int> cutControls;
    bool measureControlText(WindowHandle, int control, TextMeasure& measure) override {
        auto found = textMeasures.find(control);
        if (found == textMeasures.end()) return false;
        measure = found->second;
        return true;
    }
    void growControl(WindowHandle, int control, int32_t pixels) override { controlGrowth[control] += pixels; }
    void cutControlText(WindowHandle, int control) override { cutControls.push_back(control); }
    bool dispatchOneMessage() override;
    void deleteFont(FontHandle font) override { fontsDeleted.push_back(font); }

    ProcessHandle startProgram(const char* program, const char* parameters,
                               const char* workingFolder) override;
    bool waitForProcess(ProcessHandle process, uint32_t milliseconds) override;
    uint32_t processExitCode(ProcessHandle process) override;
    void closeProcess(ProcessHandle) override {}
    size_t lastStartFailure(char* buffer, size_t capacity) override;
    size_t shortPathName(const char* path, char* buffer, size_t capacity) override;

    // --- controls of the language and password dialogs ----------------------
    std::map<int, std::vector<std::string>> listEntries;   // list box control -> entries in order
    std::map<int, std::vector<uint32_t>> listCodePages;    // ... and the code page each came in
    std::map<int, uint32_t> controlTextCodePages;          // the code page controlText last read a control in
    std::map<int, int> listSelection;                      // list box control -> selected position
    std::map<int, std::string> editTexts;                  // what controlText reads, by control
    std::vector<intptr_t> dialogResults;                   // every endDialog result, in order

    void addListEntry(WindowHandle, int control, const char* text, uint32_t codePage) override {
        listEntries[control].push_back(text);
        listCodePages[control].push_back(codePage);
    }
    void selectListEntry(WindowHandle, int control, int index) override { listSelection[control] = index; }
    int selectedListEntry(WindowHandle, int control) override {
        auto found = listSelection.find(control);
        return found == listSelection.end() ? -1 : found->second;
    }
    size_t controlText(WindowHandle, int control, char* buffer, size_t capacity, uint32_t codePage) override {
        controlTextCodePages[control] = codePage;
        if (capacity == 0) return 0;
        const std::string& text = editTexts[control];
        size_t length = std::min(text.size(), capacity - 1);
        text.copy(buffer, length);
        buffer[length] = '\0';
        return length;
    }
    void endDialog(WindowHandle, intptr_t result) override { dialogResults.push_back(result); }

    // --- prerequisite runtimes, previous version, restart (fake_os_prereq.cpp)
    struct TypedValue {
        std::string name;
        uint32_t type = 1;          // REG_SZ
        std::vector<uint8_t> data;
    };
    // Keys with typed values in enumeration order, for the environment clean-up.
    std::map<std::string, std::vector<TypedValue>> typedRegistry;
    std::vector<std::string> unopenableKeys;     // openRegistryKeyForChange fails
    int typedKeyOpens = 0;
    bool valueDeletionFails = false;
    bool valueCreationFails = false;
    std::map<std::string, uint32_t> registryValueSizes;  // registryPath\value -> size
    std::vector<std::string> registrySizeQueries;

    std::map<std::string, std::pair<uint32_t, uint32_t>> fileVersions;  // path -> (MS, LS)
    std::map<std::string, uint32_t> fileWriteTimes;
    bool serviceManagerOpens = true;
    std::map<std::string, int32_t> signatureResults;  // path -> result; missing: 0x800B0100
    std::vector<std::string> verifiedFiles;
    int lockedFiles = 0;                              // locks still open
    // Another process at work when a handle of ours that wrote path closes,
    // before anything else of ours opens it: the race of a file written, closed
    // and opened again.
    std::function<void(const std::string& path)> onWriterClosed;
    // Private folders: each randomBytes call fills its buffer with the next
    // value of randomFill (1, 2, ...); a false randomWorks has no generator.
    uint8_t randomFill = 0;
    bool randomWorks = true;
    std::map<std::string, bool> privateFolders;       // created -> ownerOnly
    std::vector<std::string> removedFolders;
    std::vector<uint32_t> sleeps;
    // The clock moves on by the step at every reading: a second by default, so
    // that every block of a copy takes long enough to be shown and pumped.
    uint32_t clockMilliseconds = 0;
    uint32_t clockStepMilliseconds = 1000;
    bool shutdownPrivilegeEnabled = false;
    int restartRequests = 0;
    bool restartRefused = false;
    std::map<std::string, std::string> installedProducts;  // product code -> version
    std::map<std::string, std::string> installedSources;   // product code -> InstallSource
    std::vector<std::string> productsConfigured;           // MsiConfigureProductA calls
    bool removalFails = false;
    std::map<int, bool> controlsVisible, controlsEnabled;
    std::vector<uint32_t> timersStarted;

    void setTypedValue(RegistryRoot root, const std::string& key, const std::string& name, uint32_t type,
                       const std::string& data);
    const TypedValue* typedValue(RegistryRoot root, const std::string& key, const std::string& name) const;
    // Installs VERSION.DLL and MSI.DLL exports so that the lookups succeed.
    void provideVersionLibrary();
    void provideMsiLibrary(bool withConfigure = true);

    bool fileVersion(const char* path, uint32_t& versionMS, uint32_t& versionLS) override;
    RegistryKeyHandle openRegistryKeyForChange(RegistryRoot root, const char* key) override;
    bool enumerateRegistryValue(RegistryKeyHandle key, uint32_t index, char* name, size_t capacity,
                                uint32_t& type, uint32_t& dataSize) override;
    bool deleteValueOfKey(RegistryKeyHandle key, const char* name) override;
    bool setValueOfKey(RegistryKeyHandle key, const char* name, uint32_t type, const void* data,
                       uint32_t size) override;
    void closeRegistryKey(RegistryKeyHandle key) override;
    bool queryRegistryValueSize(RegistryRoot root, const char* key, const char* value, uint32_t& size) override;
    bool createRegistryText(RegistryRoot root, const char* key, const char* value, const char* text) override;
    bool canOpenServiceManager() override { return serviceManagerOpens; }
    FileHandle createNewFile(const char* path) override;
    FileLockHandle lockFileAgainstChanges(const char* path) override;
    void unlockFile(FileLockHandle lock) override;
    FileHandle lockedFile(FileLockHandle lock) override;
    bool randomBytes(void* buffer, size_t count) override;
    bool createPrivateFolder(const char* path, bool ownerOnly) override;
    bool removeFolder(const char* path) override;
    bool isLocked(const std::string& path) const;
    int32_t verifyFileSignature(FileLockHandle lock, const char* path) override;
    uint32_t fileWriteTimeLow(const char* path) override;
    void sleepMilliseconds(uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
    uint32_t tickCount() override {
        uint32_t now = clockMilliseconds;
        clockMilliseconds += clockStepMilliseconds;
        return now;
    }
    void enableShutdownPrivilege() override { shutdownPrivilegeEnabled = true; }
    bool restartSystem() override { ++restartRequests; return !restartRefused; }
    LocalTime clockTime = {2026, 12, 18, 20, 30, 15, 123};
    void localTime(LocalTime& time) override { time = clockTime; }
    uint32_t versionMajor = 10, versionMinor = 0, versionBuild = 19045;
    void windowsVersion(uint32_t& major, uint32_t& minor, uint32_t& build) override {
        major = versionMajor;
        minor = versionMinor;
        build = versionBuild;
    }
    bool localSystem = false;
    bool charSetsMatch = true;
    bool charSetIsSystems(uint8_t) override { return charSetsMatch; }
    bool runsAsLocalSystem() override { return localSystem; }
    bool installedProductVersion(const char* productCode, char* buffer, uint32_t capacity) override;
    // upgrade code -> its installed product codes, each also in installedProducts
    std::map<std::string, std::vector<std::string>> relatedProducts;
    bool relatedProduct(const char* upgradeCode, uint32_t index, char (&productCode)[39]) override {
        auto family = relatedProducts.find(upgradeCode);
        if (family == relatedProducts.end() || index >= family->second.size()) return false;
        std::snprintf(productCode, sizeof productCode, "%s", family->second[index].c_str());
        return true;
    }
    NativeMachine machine = NativeMachine::X86;
    NativeMachine nativeMachine() override { return machine; }
    bool installedProductSource(const char* productCode, char* buffer, uint32_t capacity) override;
    ProductRemoval removeProduct(const char* productCode) override;
    void showControl(WindowHandle, int control, bool visible) override { controlsVisible[control] = visible; }
    void enableControl(WindowHandle, int control, bool enabled) override { controlsEnabled[control] = enabled; }
    void startTimer(WindowHandle, uint32_t id, uint32_t) override { timersStarted.push_back(id); }

    // --- progress window, dialog font, animation (fake_os_ui.cpp) ------------
    int pixelsPerInch = 96;
    struct CreatedFont {
        int height;
        uint8_t charSet;
        std::string face;
        bool messageFont = false;
    };
    std::vector<CreatedFont> fontsCreated;
    bool fontCreationFails = false;
    std::vector<FontHandle> childFontsSet;       // one entry per setFontOfChildren
    bool animationControlPresent = true;
    std::map<std::string, std::vector<uint8_t>> resources;  // "TYPE/id" -> bytes
    std::vector<std::string> animationsOpened;
    int animationPlays = 0;

    int displayPixelsPerInch(WindowHandle) override { return pixelsPerInch; }
    FontHandle createDialogFont(int height, uint8_t charSet, const char* faceName, bool messageFont) override;
    void setFontOfChildren(WindowHandle, FontHandle font) override { childFontsSet.push_back(font); }
    bool hasControl(WindowHandle window, int control) override;
    bool resourceBytes(const char* type, int id, const void*& data, uint32_t& size) override;
    LibraryHandle openVideoLibrary() override { return loadLibrary("MSVFW32.DLL"); }
    bool videoPlaybackAvailable(LibraryHandle videoLibrary) override {
        return libraryExports(videoLibrary, "MCIWndCreateA");
    }
    void closeVideoLibrary(LibraryHandle) override {}
    void openAnimationClip(WindowHandle, int, const char* path) override { animationsOpened.push_back(path); }
    void playAnimation(WindowHandle, int) override { ++animationPlays; }

private:
    std::map<uintptr_t, std::string> openTypedKeys_;
    uintptr_t nextTypedKey_ = 0x3000;
    std::map<uintptr_t, std::string> lockedPaths_;
    std::map<uintptr_t, FileHandle> lockReaders_;     // lock -> its own handle for reading
    uintptr_t nextLock_ = 0x4000;

private:
    struct OpenFile {
        std::string path;
        int64_t position = 0;
        bool writable = false;
    };
    std::map<FileHandle, OpenFile> open_;
    FileHandle nextHandle_ = 3;
    std::map<uintptr_t, uint32_t> processExit_;
    uintptr_t nextProcess_ = 0x100;
    std::map<uintptr_t, std::string> libraryNames_;
    bool msiLoadTried_ = false;
    LibraryHandle msiLibrary_ = nullptr;
    LibraryHandle installerLibrary();
    uintptr_t nextLibrary_ = 0x1000;
    uintptr_t nextWindow_ = 0x2000;

    FileHandle openFile(const std::string& path, bool writable);
};

std::string registryPath(RegistryRoot root, const std::string& key);

}  // namespace vexa::test
