// Runtime detection: the platform family, the installed Windows Installer or
// .NET Framework version, and the decision whether a runtime must be installed.

#include "prereq/runtime_detection.h"

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "launcher/phases.h"
#include "prereq/runtime_kind.h"

namespace vexa {

namespace {

constexpr uint32_t kDotNet10 = 0x00010000;
constexpr char kDotNet10PolicyKey[] = "SOFTWARE\\Microsoft\\.NETFramework\\policy\\v1.0";
constexpr char kDotNetSetupKey[] = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\";
constexpr char kDotNetKey[] = "SOFTWARE\\Microsoft\\.NETFramework";

bool EndsWithBackslash(const char* text) {
    size_t length = std::strlen(text);
    return length > 0 && text[length - 1] == '\\';
}

// The framework counts as present when its registration key exists and the
// mscorlib.dll in its folder has at least the required build and revision.
void DetectDotNet(LaunchState& state) {
    const ConfigBlock& config = state.config;
    FormatVersionKey(config.requiredVersionMS, config.requiredVersionLS, state.dotNetVersionText.buffer(),
                     state.dotNetVersionText.capacity());
    state.dotNetMode = false;

    FixedText<128> key;
    if (config.requiredVersionMS == kDotNet10) {
        key.set(kDotNet10PolicyKey);
    } else {
        key.set(kDotNetSetupKey);
        key.append(state.dotNetVersionText.c_str());
    }
    if (!state.os->registryKeyExists(RegistryRoot::LocalMachine, key.c_str())) {
        state.dotNetMode = true;
        return;
    }

    FixedText<260> installRoot;
    if (!state.os->readRegistryText(RegistryRoot::LocalMachine, kDotNetKey, "InstallRoot", installRoot.buffer(),
                                    installRoot.capacity()))
        return;
    FixedText<512> mscorlib;
    mscorlib.set(installRoot.c_str());
    if (!EndsWithBackslash(mscorlib.c_str())) mscorlib.append("\\");
    mscorlib.append(state.dotNetVersionText.c_str());
    mscorlib.append("\\mscorlib.dll");
    FileVersion found = ReadFileVersion(state, mscorlib.c_str());
    state.installedVersionMS = found.ms;
    state.installedVersionLS = found.ls;
    if (found.ls < config.requiredVersionLS) state.dotNetMode = true;
}

}  // namespace

FileVersion ReadFileVersion(LaunchState& state, const char* path) {
    FileVersion version;
    if (!state.os->fileVersion(path, version.ms, version.ls)) version = FileVersion{};
    return version;
}

void FormatVersionKey(uint32_t versionMS, uint32_t versionLS, char* buffer, size_t capacity) {
    std::snprintf(buffer, capacity, "v%u.%u.%u", versionMS >> 16, versionMS & 0xFFFFu, versionLS >> 16);
}

bool InstalledVersionIsOlder(uint32_t installedMS, uint32_t installedLS, uint32_t requiredMS, uint32_t requiredLS) {
    if (installedMS != requiredMS) return installedMS < requiredMS;
    return (installedLS & 0xFFFF0000u) < (requiredLS & 0xFFFF0000u);
}

void DetectRuntime(LaunchState& state) {
    Os& os = *state.os;
    state.ntPlatform = os.platformIsNt();
    state.installedVersionMS = state.installedVersionLS = 0;

    char systemFolder[256];
    size_t length = os.systemFolder(systemFolder, sizeof systemFolder);
    if (length >= sizeof systemFolder) length = 0;   // a cut folder would name another file
    systemFolder[length] = '\0';
    state.workPath.set(systemFolder);
    if (!EndsWithBackslash(systemFolder)) state.workPath.append("\\");

    state.dotNetRuntime = state.dotNetMode;
    if (state.dotNetMode) {
        DetectDotNet(state);
        return;
    }
    state.workPath.append("MSI.DLL");
    FileVersion msi = ReadFileVersion(state, state.workPath.c_str());
    state.installedVersionMS = msi.ms;
    state.installedVersionLS = msi.ls;
}

RuntimeStep DecideRuntimeStep(LaunchState& state) {
    bool run;
    if (state.dotNetRuntime) {
        run = state.dotNetMode;
    } else {
        run = InstalledVersionIsOlder(state.installedVersionMS, state.installedVersionLS,
                                      state.config.requiredVersionMS, state.config.requiredVersionLS) &&
              IsOffered(state, PlatformKind(state));
    }
    if (run) return RuntimeStep::Run;
    if (state.hasPayload)
        state.selfFile.skip(static_cast<int64_t>(state.config.streamSize9X) + state.config.streamSizeNT);
    return RuntimeStep::Skip;
}

Next CheckAdministrator(LaunchState& state) {
    if (state.os->canOpenServiceManager()) return Next::Continue;
    char text[256];
    MessageText(state, MessageId::AdminError, text, sizeof text);
    state.os->messageBox(text, state.ProductName(), kBoxOk);
    state.exitCode = kExitNoAdministrator;
    return Next::Stop;
}

}  // namespace vexa
