// Runtime detection: the platform family, the installed Windows Installer or
// .NET Framework version, and the decision whether a runtime must be installed.

#include "prereq/runtime_detection.h"

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "prereq/dotnet_release.h"
#include "run/file_system.h"
#include "run/messages.h"
#include "run/run_log.h"

namespace vexa {

namespace {

// Reads which Windows Installer or .NET Framework the machine has and decides from that whether
// the runtime step runs. detectRuntime fills the RuntimeStep first, and decideRuntimeStep then
// judges it without reading the machine again, so the order of the two calls matters. Framework
// detection leaves its verdict in frameworkMissing, by Release number or by registry key and
// mscorlib.dll, while Windows Installer is judged by comparing version numbers. The administrator
// check stands apart and is also used by the prerequisites' phase.
constexpr uint32_t kDotNet10 = 0x00010000;
constexpr char kDotNet10PolicyKey[] = "SOFTWARE\\Microsoft\\.NETFramework\\policy\\v1.0";
constexpr char kDotNetSetupKey[] = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\";
constexpr char kDotNetKey[] = "SOFTWARE\\Microsoft\\.NETFramework";

// 4.5 and later: the Release number of NDP\v4\Full, never a key of the
// version's own name (none of them writes one).
void detectDotNetRelease(RuntimePhase& phase, RuntimeStep& step, RequiredVersion required) {
    const uint32_t release = readDotNetRelease(phase.registry);
    RequiredVersion found = dotNetVersionOfRelease(release);
    // These two only feed the log line of decideRuntimeStep; the verdict is frameworkMissing,
    // taken from the Release numbers themselves.
    step.installedVersionMS = found.ms;
    step.installedVersionLS = found.ls;
    step.frameworkMissing = release < leastDotNetRelease(required);
    logLine(phase.log, "Runtime: .NET Framework Release %u found, %u required", static_cast<unsigned>(release),
            static_cast<unsigned>(leastDotNetRelease(required)));
}

// The framework counts as present when its registration key exists and the
// mscorlib.dll in its folder has at least the required build and revision.
void detectDotNet(RuntimePhase& phase, RuntimeStep& step) {
    const RequiredVersion required = phase.run.settings->requiredVersion();
    if (readsDotNetRelease(required)) {
        detectDotNetRelease(phase, step, required);
        return;
    }
    // The same text names both the registry key under NDP and the framework's folder below
    // InstallRoot.
    formatVersionKey(required.ms, required.ls, step.dotNetVersionText.buffer(), step.dotNetVersionText.capacity());
    step.frameworkMissing = false;

    FixedText<128> key;
    // Version 1.0 is looked up under its policy key, which carries no build number.
    if (required.ms == kDotNet10) {
        key.set(kDotNet10PolicyKey);
    } else {
        key.set(kDotNetSetupKey);
        key.append(step.dotNetVersionText.c_str());
    }
    if (!phase.registry.registryKeyExists(RegistryRoot::LocalMachine, key.c_str())) {
        step.frameworkMissing = true;
        return;
    }

    FixedText<260> installRoot;
    if (!phase.registry.readRegistryText(RegistryRoot::LocalMachine, kDotNetKey, "InstallRoot", installRoot.buffer(),
                                    installRoot.capacity()))
        return;
    FixedText<512> mscorlib;
    mscorlib.set(installRoot.c_str());
    appendToFolder(phase.system, mscorlib.buffer(), mscorlib.capacity(), step.dotNetVersionText.c_str());
    mscorlib.append("\\mscorlib.dll");
    FileVersion found = readFileVersion(phase, mscorlib.c_str());
    step.installedVersionMS = found.ms;
    step.installedVersionLS = found.ls;
    if (found.ls < required.ls) step.frameworkMissing = true;
}

}  // namespace

FileVersion readFileVersion(RuntimePhase& phase, const char* path) {
    FileVersion version;
    // Drops whatever a failed read left in the two halves, so callers get 0.0.0.0.
    if (!phase.versions.fileVersion(path, version.ms, version.ls)) version = FileVersion{};
    return version;
}

void formatVersionKey(uint32_t versionMS, uint32_t versionLS, char* buffer, size_t capacity) {
    // The revision is left out: ms 0x00010001 with build 4322 in the high half of ls gives
    // "v1.1.4322".
    std::snprintf(buffer, capacity, "v%u.%u.%u", versionMS >> 16, versionMS & 0xFFFFu, versionLS >> 16);
}

bool installedVersionIsOlder(uint32_t installedMS, uint32_t installedLS, uint32_t requiredMS, uint32_t requiredLS) {
    if (installedMS != requiredMS) return installedMS < requiredMS;
    // The masks clear the revision: 3.1.4000.1823 is not older than 3.1.4000.2435, but 3.1.3999
    // is.
    return (installedLS & 0xFFFF0000u) < (requiredLS & 0xFFFF0000u);
}

void detectRuntime(RuntimePhase& phase, RuntimeStep& step) {
    step.ntPlatform = phase.system.platformIsNt();
    // Cleared first because framework detection can return before it reads a version; the log then
    // shows zeros.
    step.installedVersionMS = step.installedVersionLS = 0;

    char systemFolder[256];
    size_t length = phase.system.systemFolder(systemFolder, sizeof systemFolder);
    if (length >= sizeof systemFolder) length = 0;   // a cut folder would name another file
    systemFolder[length] = '\0';
    FixedText<512> msiDll;
    msiDll.set(systemFolder);

    step.dotNetRuntime = phase.run.settings->dotNetMode();
    if (step.dotNetRuntime) {
        detectDotNet(phase, step);
        return;
    }
    appendToFolder(phase.system, msiDll.buffer(), msiDll.capacity(), "MSI.DLL");
    FileVersion msi = readFileVersion(phase, msiDll.c_str());
    step.installedVersionMS = msi.ms;
    step.installedVersionLS = msi.ls;
}

RuntimeDecision decideRuntimeStep(RuntimePhase& phase, const RuntimeStep& step) {
    bool run;
    if (step.dotNetRuntime) {
        run = step.frameworkMissing;
    } else {
        RequiredVersion required = phase.run.settings->requiredVersion();
        // An old Windows Installer alone is not enough: without a runtime offered for this
        // platform the step is skipped. A missing MSI.DLL reads as 0.0 and counts as older than
        // any real requirement.
        run = installedVersionIsOlder(step.installedVersionMS, step.installedVersionLS, required.ms, required.ls) &&
              phase.run.settings->runtime(platformKind(step)).offered();
    }
    logRuntime(phase.log, phase.run.settings->requiredVersion(), step.dotNetRuntime ? kDotNetName : kWindowsInstallerName,
               step.installedVersionMS, step.installedVersionLS, run);
    return run ? RuntimeDecision::Run : RuntimeDecision::Skip;
}

Next checkAdministrator(RuntimePhase& phase) {
    // Being able to open the service manager stands for administrator rights. Prerequisites call
    // this only on NT, once, before the first entry that must be installed.
    if (phase.system.canOpenServiceManager()) return Next::Continue;
    char text[256];
    loadMessageText(*phase.run.settings, phase.ui, MessageId::AdminError, text, sizeof text);
    askUser(phase.messages, text, phase.run.ProductName(), kBoxOk);
    phase.run.exitCode = kExitNoAdministrator;
    return Next::Stop;
}

}  // namespace vexa
