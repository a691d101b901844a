// Putting the package and the chosen transform where msiexec reads them:
// packed streams are extracted below the common files folder, a stored
// location is taken as it stands, and a side file's files are named beside
// the launcher (or by URL).

#include "handoff/placement.h"

#include <cstring>

#include "base/fixed_text.h"
#include "run/file_system.h"
#include "run/messages.h"
#include "run/run_log.h"
#include "run/stream_extraction.h"

namespace vexa {

namespace {

constexpr char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kPackageFolder[] = "\\Vexa Installation Wizard\\";

Next Fail(LaunchState& state) {
    state.exitCode = kExitFailed;
    return Next::Stop;
}

// Replaces the last `count` characters of text by replacement (same length).
void ReplaceEnding(char* text, const char* replacement) {
    size_t length = std::strlen(text), count = std::strlen(replacement);
    if (length >= count) std::memcpy(text + length - count, replacement, count);
}

// The file name behind the last backslash or slash (a path or a URL); the
// second byte of a double-byte character is never taken for either.
const char* LastPathPart(Os& os, const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (os.isLeadByte(static_cast<uint8_t>(*p))) {
            if (!p[1]) break;
            ++p;
        } else if (*p == '\\' || *p == '/') {
            name = p + 1;
        }
    }
    return name;
}

// Below the common files folder: "<CommonFilesDir>\Vexa Installation Wizard\<name>"
// with the last three characters replaced by ending; empty when the folder is not known.
template <size_t N>
void PathInCommonFiles(LaunchState& state, const char* name, const char* ending, FixedText<N>& path) {
    FixedText<256> commonFiles;
    path.clear();
    if (!state.os->readRegistryText(RegistryRoot::LocalMachine, kCurrentVersionKey, "CommonFilesDir",
                                    commonFiles.buffer(), commonFiles.capacity()) ||
        commonFiles.empty())
        return;
    if (EndsWithBackslash(*state.os, commonFiles.c_str())) commonFiles.truncate(commonFiles.size() - 1);
    path.set(commonFiles.c_str());
    path.append(kPackageFolder);
    path.append(name);
    ReplaceEnding(path.buffer(), ending);
}

// In the temporary folder under name as it stands; empty when the folder is not known.
template <size_t N>
void PathInTemporaryFolder(LaunchState& state, const char* name, FixedText<N>& path) {
    FixedText<256> folder;
    path.clear();
    if (state.os->temporaryFolder(folder.buffer(), folder.capacity()) == 0 || folder.empty()) return;
    path.set(folder.c_str());
    if (!EndsWithBackslash(*state.os, folder.c_str())) path.append("\\");
    path.append(name);
}

// Creates the file (and its folders); falls back to a temporary name once.
template <size_t N>
void CreatePlacedFile(LaunchState& state, FixedText<N>& path) {
    CreateFoldersOnPath(*state.os, path.c_str());
    FileHandle file = state.os->createOrTruncate(path.c_str());
    if (file != kNoFile) {
        state.os->closeFile(file);
        return;
    }
    MakeTempFileName(state, path.buffer(), path.capacity());
    CreateFoldersOnPath(*state.os, path.c_str());
    file = state.os->createOrTruncate(path.c_str());
    if (file != kNoFile) state.os->closeFile(file);
}

// Extracts one stream into path; on any failure the file is deleted and the
// run ends with exit code 1 after the matching message.
Next ExtractInto(LaunchState& state, const char* path, StreamEntry stream) {
    FileHandle file = state.os->openForReadWrite(path);
    if (file == kNoFile) {
        ShowInstallMessage(state, nullptr);
        return Fail(state);
    }
    LogLine(state, "Placing %s", path);
    return ExtractIntoFile(state, file, path, stream, state.settings->locked(), kExitFailed);
}

bool EndsWithMst(const char* name) {
    size_t length = std::strlen(name);
    if (length < 4) return false;
    const char* ending = name + length - 4;
    return ending[0] == '.' && (ending[1] | 0x20) == 'm' && (ending[2] | 0x20) == 's' && (ending[3] | 0x20) == 't';
}

bool StartsWithHttp(const char* name) {
    const char* scheme = "http://";
    for (size_t i = 0; scheme[i]; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

void PlaceBesideLauncher(LaunchState& state) {
    FixedText<256> package;
    state.transformPath.clear();
    state.settings->text(SettingText::ProductFile, package.buffer(), package.capacity());
    if (state.languageIndex >= 1) {
        FixedText<260> languageFile;
        state.settings->languageFile(static_cast<int>(state.languageIndex), languageFile.buffer(),
                                     languageFile.capacity());
        // A whole package of that language replaces the product's package.
        if (languageFile.size() > 4 && !EndsWithMst(languageFile.c_str()))
            package.set(languageFile.c_str());
        else
            state.transformPath.set(languageFile.c_str());
    }
    if (StartsWithHttp(package.c_str())) {
        state.packagePath.set(package.c_str());
    } else {
        state.packagePath.set(state.launcherFolder.c_str());
        state.packagePath.append(package.c_str());
    }
}

}  // namespace

Next PlacePackage(LaunchState& state) {
    auto& path = state.packagePath;
    switch (state.settings->packageSource()) {
        case PackageSource::BesideLauncher:
            PlaceBesideLauncher(state);
            LogLine(state, "Package beside the launcher: %s; transform: %s", state.packagePath.c_str(), state.transformPath.empty() ? "none" : state.transformPath.c_str());
            return Next::Continue;
        case PackageSource::Location:
            state.settings->text(SettingText::PackageLocation, path.buffer(), path.capacity());
            LogLine(state, "Package at its stored location: %s", path.c_str());
            return Next::Continue;
        case PackageSource::Packed:
            break;
    }
    const char* name = state.settings->packageFileName();
    PathInCommonFiles(state, name, state.settings->transformMsi()[0] == '\0' ? "MSI" : "MST", path);
    if (path.empty() && name[0] != '\0') PathInTemporaryFolder(state, name, path);
    if (path.empty()) MakeTempFileName(state, path.buffer(), path.capacity());
    CreatePlacedFile(state, path);
    return ExtractInto(state, path.c_str(), state.payloadIndex.package());
}

Next PlaceTransform(LaunchState& state) {
    // A side file's transform is named together with its package.
    if (state.settings->packageSource() == PackageSource::BesideLauncher) return Next::Continue;
    state.transformPath.clear();
    if (state.languageIndex <= 0) return Next::Continue;

    auto& path = state.transformPath;
    if (state.settings->packageSource() == PackageSource::Location) {
        // A stored location may be read-only or a URL: the transform goes
        // where a packed package's would, under the location's file name.
        const char* name = LastPathPart(*state.os, state.packagePath.c_str());
        if (name[0] != '\0') PathInCommonFiles(state, name, "MST", path);
        if (path.empty() && name[0] != '\0') PathInTemporaryFolder(state, name, path);
        if (path.empty()) MakeTempFileName(state, path.buffer(), path.capacity());
        CreatePlacedFile(state, path);
        return ExtractInto(state, path.c_str(), state.payloadIndex.transform(state.languageIndex));
    }
    path.set(state.packagePath.c_str());
    // The buffer has room for the package path with any of these endings.
    if (path.size() > 4) {
        path.truncate(path.size() - 4);
        // With TransformMSI the package itself is a .MST: the language
        // transform gets a name of its own beside it.
        path.append(state.settings->transformMsi()[0] == '\0' ? ".MST" : "_LANGUAGE.MST");
    }
    FileHandle file = state.os->createOrTruncate(path.c_str());
    if (file != kNoFile) state.os->closeFile(file);
    return ExtractInto(state, path.c_str(), state.payloadIndex.transform(state.languageIndex));
}

}  // namespace vexa
