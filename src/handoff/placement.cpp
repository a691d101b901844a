// Putting the package and the chosen transform where msiexec reads them:
// packed streams are extracted below the common files folder, a stored
// location is taken as it stands, and a side file's files are named beside
// the launcher (or by URL).

#include "handoff/placement.h"

#include <cstring>
#include <utility>

#include "base/ascii_case.h"
#include "base/fixed_text.h"
#include "os/owned.h"
#include "run/file_system.h"
#include "run/messages.h"
#include "run/run_log.h"
#include "run/stream_extraction.h"

namespace vexa {

namespace {

constexpr char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kPackageFolder[] = "\\Vexa Installation Wizard\\";

Next failPlacement(HandoffPhase& phase) {
    phase.run.exitCode = kExitFailed;
    return Next::Stop;
}

// Replaces the last `count` characters of text by replacement (same length).
void replaceEnding(char* text, const char* replacement) {
    size_t length = std::strlen(text), count = std::strlen(replacement);
    if (length >= count) std::memcpy(text + length - count, replacement, count);
}

// The file name behind the last backslash or slash (a path or a URL); the
// second byte of a double-byte character is never taken for either.
const char* lastPathPart(System& system, const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (system.isLeadByte(static_cast<uint8_t>(*p))) {
            if (!p[1]) break;
            ++p;
        } else if (*p == '\\' || *p == '/') {
            name = p + 1;
        }
    }
    return name;
}

// The helpers below take the buffer and its capacity rather than a FixedText
// of each size: one copy of each serves the package and the transform.

// The folder of a product's own below the package folder, so that two
// products whose packages share a name never overwrite each other's: its
// ProductCode, else its name and version. Windows drops a trailing dot or
// blank of a folder name, so one becomes "_" (and "." or ".." never climbs).
void productFolderName(HandoffPhase& phase, char* folder, size_t capacity) {
    const Settings& settings = *phase.run.settings;
    FixedText<kProductFolderLimit + 1> name;
    if (settings.productCode()[0] != '\0') {
        name.set(settings.productCode());
    } else {
        name.set(settings.productName());
        name.append(" ");
        name.append(settings.productVersion());
    }
    fileNameOf(phase.system, name.c_str(), folder, capacity);
    const size_t length = std::strlen(folder);
    if (length == 0) copyText(folder, capacity, "_");
    else if (folder[length - 1] == '.' || folder[length - 1] == ' ') folder[length - 1] = '_';
}

// Whether two folder paths name one folder, as the system compares names
// (ASCII letters without case), a trailing backslash or not.
bool sameFolder(const char* first, const char* second) {
    size_t a = std::strlen(first), b = std::strlen(second);
    if (a && first[a - 1] == '\\') --a;
    if (b && second[b - 1] == '\\') --b;
    if (a != b) return false;
    for (size_t i = 0; i < a; ++i) {
        char x = first[i], y = second[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Below the common files folder: "<CommonFilesDir>\Vexa Installation
// Wizard\<product folder>\<name>" with the last three characters replaced
// by ending; empty when the folder is not known. A product installed from
// the package folder itself (by a launcher that had no product folders)
// keeps that source: Windows Installer looks there for repair and removal.
void pathInCommonFiles(HandoffPhase& phase, const char* name, const char* ending, char* path, size_t capacity) {
    FixedText<256> commonFiles;
    copyText(path, capacity, "");
    if (!phase.registry.readRegistryText(RegistryRoot::LocalMachine, kCurrentVersionKey, "CommonFilesDir",
                                         commonFiles.buffer(), commonFiles.capacity()) ||
        commonFiles.empty())
        return;
    if (endsWithBackslash(phase.system, commonFiles.c_str())) commonFiles.truncate(commonFiles.size() - 1);
    copyText(path, capacity, commonFiles.c_str());
    appendText(path, capacity, kPackageFolder);
    FixedText<260> source;
    const char* productCode = phase.run.settings->productCode();
    const bool keepsFlatSource = productCode[0] != '\0' &&
                                 phase.installer.installedProductSource(productCode, source.buffer(), source.capacity()) &&
                                 sameFolder(source.c_str(), path);
    if (!keepsFlatSource) {
        char folder[kProductFolderLimit + 1];
        productFolderName(phase, folder, sizeof folder);
        appendText(path, capacity, folder);
        appendText(path, capacity, "\\");
    }
    appendText(path, capacity, name);
    replaceEnding(path, ending);
}

// In the temporary folder under name as it stands; empty when the folder is not known.
void pathInTemporaryFolder(HandoffPhase& phase, const char* name, char* path, size_t capacity) {
    FixedText<256> folder;
    copyText(path, capacity, "");
    if (phase.files.temporaryFolder(folder.buffer(), folder.capacity()) == 0 || folder.empty()) return;
    copyText(path, capacity, folder.c_str());
    appendToFolder(phase.system, path, capacity, name);
}

bool createEmptyFile(Files& files, const char* path) {
    return static_cast<bool>(OwnedFile(files, files.createOrTruncate(path)));
}

// Creates the file (and its folders); falls back to a temporary name once.
// A link among the folders is refused as a file that cannot be made is; false
// when the temporary name's folders hold one too, so nothing is written.
bool createPlacedFile(HandoffPhase& phase, char* path, size_t capacity) {
    if (createFoldersOnPath(phase.files, phase.system, path) && createEmptyFile(phase.files, path)) return true;
    makeTempFileName(phase.files, path, capacity);
    if (!createFoldersOnPath(phase.files, phase.system, path)) return false;
    createEmptyFile(phase.files, path);
    return true;
}

Next failCorrupt(HandoffPhase& phase) {
    showInstallMessage(phase.messages, nullptr);
    return failPlacement(phase);
}

// Extracts one stream into path; on any failure the file is deleted and the
// run ends with exit code 1 after the matching message.
Next extractInto(HandoffPhase& phase, const char* path, const StreamEntry& stream) {
    OwnedFile file(phase.files, phase.files.openForReadWrite(path));
    if (!file) return failCorrupt(phase);
    logLine(phase.log, "Placing %s", path);
    return extractIntoFile(phase.extractor, file, path, stream, phase.run.settings->locked(), kExitFailed);
}

// Creates path as createPlacedFile does and extracts the stream into it.
Next placeInto(HandoffPhase& phase, char* path, size_t capacity, const StreamEntry& stream) {
    if (!createPlacedFile(phase, path, capacity)) return failCorrupt(phase);
    return extractInto(phase, path, stream);
}

bool endsWithMst(const char* name) {
    size_t length = std::strlen(name);
    if (length < 4) return false;
    const char* ending = name + length - 4;
    return ending[0] == '.' && (ending[1] | 0x20) == 'm' && (ending[2] | 0x20) == 's' && (ending[3] | 0x20) == 't';
}

bool namesHttpUrl(const char* name) {
    const char* scheme = "http://";
    for (size_t i = 0; scheme[i]; ++i)
        if (lowerAscii(name[i]) != scheme[i]) return false;
    return true;
}

void placeBesideLauncher(HandoffPhase& phase) {
    FixedText<256> package;
    phase.transformPath.clear();
    phase.run.settings->text(SettingText::ProductFile, package.buffer(), package.capacity());
    if (phase.run.languageIndex >= 1) {
        FixedText<260> languageFile;
        phase.run.settings->languageFile(static_cast<int>(phase.run.languageIndex), languageFile.buffer(),
                                     languageFile.capacity());
        // A whole package of that language replaces the product's package.
        if (languageFile.size() > 4 && !endsWithMst(languageFile.c_str()))
            package.set(languageFile.c_str());
        else
            phase.transformPath.set(languageFile.c_str());
    }
    if (namesHttpUrl(package.c_str())) {
        phase.packagePath.set(package.c_str());
    } else {
        phase.packagePath.set(phase.launcher.launcherFolder);
        phase.packagePath.append(package.c_str());
    }
}

}  // namespace

Next placePackage(HandoffPhase& phase) {
    auto& path = phase.packagePath;
    switch (phase.run.settings->packageSource()) {
        case PackageSource::BesideLauncher:
            placeBesideLauncher(phase);
            logLine(phase.log, "Package beside the launcher: %s; transform: %s", phase.packagePath.c_str(), phase.transformPath.empty() ? "none" : phase.transformPath.c_str());
            return Next::Continue;
        case PackageSource::Location:
            phase.run.settings->text(SettingText::PackageLocation, path.buffer(), path.capacity());
            logLine(phase.log, "Package at its stored location: %s", path.c_str());
            return Next::Continue;
        case PackageSource::Packed:
            break;
    }
    const char* name = phase.run.settings->packageFileName();
    pathInCommonFiles(phase, name, phase.run.settings->transformMsi()[0] == '\0' ? "MSI" : "MST", path.buffer(),
                      path.capacity());
    if (path.empty() && name[0] != '\0') pathInTemporaryFolder(phase, name, path.buffer(), path.capacity());
    if (path.empty()) makeTempFileName(phase.files, path.buffer(), path.capacity());
    return placeInto(phase, path.buffer(), path.capacity(), phase.streams.index.package());
}

Next placeTransform(HandoffPhase& phase) {
    // A side file's transform is named together with its package.
    if (phase.run.settings->packageSource() == PackageSource::BesideLauncher) return Next::Continue;
    phase.transformPath.clear();
    if (phase.run.languageIndex <= 0) return Next::Continue;

    auto& path = phase.transformPath;
    if (phase.run.settings->packageSource() == PackageSource::Location) {
        // A stored location may be read-only or a URL: the transform goes
        // where a packed package's would, under the location's file name.
        const char* name = lastPathPart(phase.system, phase.packagePath.c_str());
        if (name[0] != '\0') pathInCommonFiles(phase, name, "MST", path.buffer(), path.capacity());
        if (path.empty() && name[0] != '\0') pathInTemporaryFolder(phase, name, path.buffer(), path.capacity());
        if (path.empty()) makeTempFileName(phase.files, path.buffer(), path.capacity());
        return placeInto(phase, path.buffer(), path.capacity(), phase.streams.index.transform(phase.run.languageIndex));
    }
    path.set(phase.packagePath.c_str());
    // The buffer has room for the package path with any of these endings.
    if (path.size() > 4) {
        path.truncate(path.size() - 4);
        // With TransformMSI the package itself is a .MST: the language
        // transform gets a name of its own beside it.
        path.append(phase.run.settings->transformMsi()[0] == '\0' ? ".MST" : "_LANGUAGE.MST");
    }
    // Beside the package, whose folders were checked a moment ago: checked
    // again, as the folder may have been replaced since.
    if (!createFoldersOnPath(phase.files, phase.system, path.c_str())) return failCorrupt(phase);
    createEmptyFile(phase.files, path.c_str());
    return extractInto(phase, path.c_str(), phase.streams.index.transform(phase.run.languageIndex));
}

}  // namespace vexa
