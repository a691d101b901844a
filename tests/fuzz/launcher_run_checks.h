#pragma once
// What every whole-run fuzz target asserts after a run of the launcher over
// the scripted platform: it wrote files and made folders only where it owns
// them, the package folder below the common files folder, the temporary
// folder and the log folder that its settings name, and every file it wrote
// there is a plain name of that folder.

#include <memory>
#include <string>

#include "fake_os/fake_os.h"
#include <new>

#include "launcher/launch_sequence.h"

namespace vexa::fuzz {

constexpr char kCommonFiles[] = "C:\\Program Files\\Common Files";
constexpr char kPackageFolder[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\";
constexpr char kTemporaryFolder[] = "C:\\Temp\\";

inline bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The run's records hold the 1 MiB work buffer: their storage is allocated
// once and the records are built in it anew for each input, over that
// input's platform.
inline Launch& FreshState(test::FakeOs& os) {
    alignas(Launch) static unsigned char storage[sizeof(Launch)];
    static Launch* state = nullptr;
    if (state) state->~Launch();
    state = new (storage) Launch(os);
    return *state;
}

// A folder that the run may create: one on the way to an owned folder.
inline bool IsOwnedFolderOrParent(const std::string& folder) {
    for (const char* owned : {kPackageFolder, kTemporaryFolder})
        if (StartsWith(owned, folder.c_str()) && owned[folder.size()] == '\\') return true;
    return false;
}

inline bool IsPlainFileOf(const std::string& path, const char* folder) {
    if (!StartsWith(path, folder)) return false;
    std::string name = path.substr(std::string(folder).size());
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
}

// A product's own folder right below the package folder, and the files in it.
inline bool IsProductFolder(const std::string& folder) { return IsPlainFileOf(folder, kPackageFolder); }

inline bool IsInProductFolder(const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash != std::string::npos && IsProductFolder(path.substr(0, slash)) &&
           IsPlainFileOf(path, (path.substr(0, slash) + "\\").c_str());
}

// logFolder is the folder that the settings name for the run's log (empty:
// the temporary folder).
// A runtime installer's own folder: made private by the run, right below the
// temporary folder.
inline bool IsPrivateTemporaryFolder(const test::FakeOs& os, const std::string& folder) {
    return os.privateFolders.count(folder) != 0 && IsPlainFileOf(folder, kTemporaryFolder);
}

inline bool IsInPrivateTemporaryFolder(const test::FakeOs& os, const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash != std::string::npos && IsPrivateTemporaryFolder(os, path.substr(0, slash)) &&
           IsPlainFileOf(path, (path.substr(0, slash) + "\\").c_str());
}

inline void CheckWritesStayInOwnedFolders(const test::FakeOs& os, std::string logFolder) {
    if (!logFolder.empty() && logFolder.back() != '\\') logFolder += '\\';
    for (const std::string& path : os.pathsWritten)
        if (!IsPlainFileOf(path, kPackageFolder) && !IsInProductFolder(path) && !IsPlainFileOf(path, kTemporaryFolder) &&
            !IsInPrivateTemporaryFolder(os, path) && (logFolder.empty() || !IsPlainFileOf(path, logFolder.c_str())))
            __builtin_trap();
    for (const std::string& folder : os.folders)
        if (!IsOwnedFolderOrParent(folder) && !IsProductFolder(folder) && !IsPrivateTemporaryFolder(os, folder))
            __builtin_trap();
}

// The platform's answers, from the input's first bytes: the platform
// family, the answers to boxes and dialogs, the rights and the runtime's
// exit code.
inline void ScriptPlatform(test::FakeOs& os, uint8_t flags, uint8_t exitChoice) {
    os.ntPlatform = (flags & 1) != 0;
    os.serviceManagerOpens = (flags & 2) != 0;
    const int answer = (flags & 4) ? kAnswerYes : kAnswerNo;
    os.boxAnswers = {answer, answer, answer};
    // A user answers a dialog a few times at most (the password dialog asks
    // again after a wrong password), then gives up.
    const intptr_t dialogResult = (flags & 8) ? kAnswerOk : kAnswerCancel;
    os.onDialog = [dialogResult, asked = 0](DialogId) mutable {
        return ++asked > 3 ? intptr_t{kAnswerCancel} : dialogResult;
    };
    if (flags & 16) os.commandLineText = "\"C:\\Setup\\setup.exe\" /qn";
    if (flags & 32) os.restartRefused = true;
    const uint32_t exitCodes[] = {0, 3010, 1603, 1633, 0x800401FAu, 5};
    os.exitCodes = {exitCodes[exitChoice % 6], 0, 0};
    os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir",
                   kCommonFiles);
    os.provideVersionLibrary();
    os.provideMsiLibrary();
    if (flags & 64) os.installedProducts["{11111111-2222-3333-4444-555555555555}"] = "1.0";
}

// Downloads fail at once: the client has its own targets.
inline int32_t RefuseDownload(RuntimePhase&, const net::DownloadRequest&) { return -1; }

inline void RunAndCheck(test::FakeOs& os) {
    Launch& state = FreshState(os);
    state.runtime.downloadRuntime = RefuseDownload;
    runLauncher(state);
    finalCleanup(state);
    CheckWritesStayInOwnedFolders(os, state.run.settings ? state.run.settings->logFolder() : "");
}

}  // namespace vexa::fuzz
