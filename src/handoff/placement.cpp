// Putting the package and the chosen transform where msiexec reads them:
// extracted below the common files folder in payload mode, named beside the
// launcher (or by URL) in side-configuration mode.

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "launcher/phases.h"
#include "format/config_block.h"
#include "payload/side_configuration.h"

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

bool EndsWithBackslash(const char* text) {
    size_t length = std::strlen(text);
    return length > 0 && text[length - 1] == '\\';
}

void PackagePathInCommonFiles(LaunchState& state) {
    FixedText<256> commonFiles;
    state.workPath.clear();
    if (!state.os->readRegistryText(RegistryRoot::LocalMachine, kCurrentVersionKey, "CommonFilesDir",
                                    commonFiles.buffer(), commonFiles.capacity()) ||
        commonFiles.empty())
        return;
    if (EndsWithBackslash(commonFiles.c_str())) commonFiles.truncate(commonFiles.size() - 1);
    state.workPath.set(commonFiles.c_str());
    state.workPath.append(kPackageFolder);
    state.workPath.append(state.config.packageFileName.c_str());
    ReplaceEnding(state.workPath.buffer(), state.config.TransformMSI.empty() ? "MSI" : "MST");
}

void PackagePathInTemporaryFolder(LaunchState& state) {
    FixedText<256> folder;
    if (state.os->temporaryFolder(folder.buffer(), folder.capacity()) == 0 || folder.empty()) return;
    state.workPath.set(folder.c_str());
    if (!EndsWithBackslash(folder.c_str())) state.workPath.append("\\");
    state.workPath.append(state.config.packageFileName.c_str());
}

// Creates the file (and its folders); falls back to a temporary name once.
void CreatePackageFile(LaunchState& state) {
    CreateFoldersOnPath(*state.os, state.workPath.c_str());
    FileHandle file = state.os->createOrTruncate(state.workPath.c_str());
    if (file != kNoFile) {
        state.os->closeFile(file);
        return;
    }
    MakeTempFileName(state, state.workPath.buffer(), state.workPath.capacity());
    CreateFoldersOnPath(*state.os, state.workPath.c_str());
    file = state.os->createOrTruncate(state.workPath.c_str());
    if (file != kNoFile) state.os->closeFile(file);
}

// Extracts one stream into path; on any failure the file is deleted and the
// run ends with exit code 1 after the matching message.
Next ExtractInto(LaunchState& state, const char* path, int32_t size) {
    FileHandle file = state.os->openForReadWrite(path);
    if (file == kNoFile) {
        ShowInstallMessage(state, nullptr);
        return Fail(state);
    }
    return ExtractIntoFile(state, file, path, size, state.passwordLocked(), kExitFailed);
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

void PlaceFromSideConfiguration(LaunchState& state) {
    FixedText<256> package;
    state.transformPath.clear();
    state.os->readProfileText(state.iniPath.c_str(), kSideSection, "ProductFile", "", package.buffer(),
                              package.capacity());
    if (state.languageIndex >= 1) {
        char key[32];
        FixedText<260> languageFile;
        std::snprintf(key, sizeof key, "LanguageFile%d", static_cast<int>(state.languageIndex));
        state.os->readProfileText(state.iniPath.c_str(), kSideSection, key, "", languageFile.buffer(),
                                  languageFile.capacity());
        // A whole package of that language replaces the product's package.
        if (languageFile.size() > 4 && !EndsWithMst(languageFile.c_str()))
            package.set(languageFile.c_str());
        else
            state.transformPath.set(languageFile.c_str());
    }
    if (StartsWithHttp(package.c_str())) {
        state.workPath.set(package.c_str());
    } else {
        state.workPath.set(state.launcherFolder.c_str());
        state.workPath.append(package.c_str());
    }
}

}  // namespace

Next PlacePackage(LaunchState& state) {
    if (!state.hasPayload) {
        PlaceFromSideConfiguration(state);
        return Next::Continue;
    }
    if (state.config.hasPackageLocation()) {
        readStringAt(state.selfFile, state.config.packageLocation, state.workPath.buffer(),
                     static_cast<uint32_t>(state.workPath.capacity()));
        return Next::Continue;
    }
    PackagePathInCommonFiles(state);
    if (state.workPath.empty() && !state.config.packageFileName.empty()) PackagePathInTemporaryFolder(state);
    if (state.workPath.empty()) MakeTempFileName(state, state.workPath.buffer(), state.workPath.capacity());
    CreatePackageFile(state);
    return ExtractInto(state, state.workPath.c_str(), state.config.streamSizePackage);
}

Next PlaceTransform(LaunchState& state) {
    if (!state.hasPayload) return Next::Continue;   // placed together with the package
    state.transformPath.clear();
    if (state.languageIndex <= 0) return Next::Continue;
    for (int32_t chunk = 1; chunk < state.languageIndex; ++chunk)
        state.selfFile.skip(readTransformLength(state.selfFile));
    uint32_t length = readTransformLength(state.selfFile);

    state.transformPath.set(state.workPath.c_str());
    if (state.transformPath.size() > 4) {
        state.transformPath.truncate(state.transformPath.size() - 4);
        state.transformPath.append(".MST");
    }
    FileHandle file = state.os->createOrTruncate(state.transformPath.c_str());
    if (file != kNoFile) state.os->closeFile(file);
    // A chunk length beyond what a stream may hold is damage, like a bad CRC.
    int32_t size = length > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(length);
    return ExtractInto(state, state.transformPath.c_str(), size);
}

}  // namespace vexa
