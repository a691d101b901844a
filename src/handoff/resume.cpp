// Registering the installer command for the next logon and restarting, and
// removing a resume value that an earlier run left under the Run key.

#include "handoff/resume.h"

#include <cstring>

#include "base/fixed_text.h"
#include "handoff/command_line.h"
#include "os/platform_constants.h"
#include "run/file_system.h"
#include "run/messages.h"

namespace vexa {

namespace {

// Input positions of the braced text, in output order (bytes: the table is
// part of the stub).
constexpr uint8_t kPackOrder[kPackedCodeLength] = {
    8,  7,  6,  5,  4,  3,  2,  1,                       // first group, reversed
    13, 12, 11, 10,                                      // second group, reversed
    18, 17, 16, 15,                                      // third group, reversed
    21, 20, 23, 22,                                      // fourth group, pairs swapped
    26, 25, 28, 27, 30, 29, 32, 31, 34, 33, 36, 35};     // fifth group, pairs swapped

// LocalSystem has no logon of its own: Windows runs the machine's RunOnce
// values for it at the next start.
RegistryRoot resumeRoot(const Run& run) {
    return (run.account & kAccountLocalSystem) ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
}

}  // namespace

bool packProductCode(const char* productCode, char* buffer, size_t capacity) {
    if (capacity) buffer[0] = '\0';
    if (capacity <= kPackedCodeLength || !isBracedGuid(productCode)) return false;
    for (size_t i = 0; i < kPackedCodeLength; ++i) buffer[i] = productCode[kPackOrder[i]];
    buffer[kPackedCodeLength] = '\0';
    return true;
}

void removeResumeValue(HandoffPhase& phase) {
    if (phase.run.settings->productCode()[0] == '\0') return;
    phase.registry.deleteRegistryValue(RegistryRoot::CurrentUser, kRunKey, kResumeValueName);
    // Left by a restart that never came: this run installs the product itself.
    phase.registry.deleteRegistryValue(resumeRoot(phase.run), kRunOnceKey, kResumeValueName);
}

void registerResumeCommand(HandoffPhase& phase, const char* productCode, const char* command) {
    char packed[kPackedCodeLength + 1];
    uint32_t size = 1024;
    // Windows Installer resumes its own interrupted installation of the product.
    if (packProductCode(productCode, packed, sizeof packed) &&
        phase.registry.queryRegistryValueSize(RegistryRoot::LocalMachine, kRunOnceEntriesKey, packed, size) && size > 1)
        return;
    const RegistryRoot root = resumeRoot(phase.run);
    phase.registry.createRegistryText(root, kRunOnceKey, kResumeValueName, command);
    logLine(phase.log, "Resume registered under %s\\%s: %s", root == RegistryRoot::LocalMachine ? "HKLM" : "HKCU",
            kRunOnceKey, command);
}

namespace {

using ResumeCommand = FixedText<kResumeCommandLimit>;
using PathText = FixedText<sizeof(HandoffPhase::transformPath)>;

// `"msiexec" arguments`, with msiexec by its full path and quoted: the logon
// runs the command through the normal program search, which a bare name
// would leave open to planting. False when it does not fit.
bool composeResumeCommand(const char* installer, const char* arguments, ResumeCommand& command) {
    command.set("\"");
    command.append(installer);
    command.append("\" ");
    size_t length = command.size() + std::strlen(arguments);
    command.append(arguments);
    return installer[0] != '\0' && length < command.capacity();
}

// The short form of an existing path, else the path as it stands (a URL, a
// file that is not there).
void shortForm(HandoffPhase& phase, const char* path, PathText& shortPath) {
    if (path[0] == '\0' || phase.files.shortPathName(path, shortPath.buffer(), shortPath.capacity()) == 0)
        shortPath.set(path);
}

// The resume command, first with the paths as they are, then with their
// short forms. False when neither fits what Windows runs from RunOnce.
bool composeFittingResumeCommand(HandoffPhase& phase, ResumeCommand& command) {
    PathText installer;
    if (!systemProgramPath(phase.system, kInstallerProgramInSystemFolder, installer.buffer(), installer.capacity()))
        return false;
    if (composeResumeCommand(installer.c_str(), phase.installerCommandLine.c_str(), command)) return true;

    enum Path { Installer, Package, Transform, TransformMsi, Launcher, PathCount };
    const char* const paths[PathCount] = {installer.c_str(), phase.packagePath.c_str(), phase.transformPath.c_str(),
                                          phase.run.settings->transformMsi(), phase.launcher.launcherPath};
    PathText shortPaths[PathCount];
    for (int path = 0; path < PathCount; ++path) shortForm(phase, paths[path], shortPaths[path]);
    phase.commandLineTooLong = false;
    composeCommandLine(phase, {shortPaths[Package].c_str(), shortPaths[Transform].c_str(),
                               shortPaths[TransformMsi].c_str()});
    appendLauncherPath(phase, shortPaths[Launcher].c_str());
    if (phase.commandLineTooLong || phase.installerCommandLine.empty()) return false;
    return composeResumeCommand(shortPaths[Installer].c_str(), phase.installerCommandLine.c_str(), command);
}

// With /norestart the caller (a deployment system) restarts Windows when it
// sees 3010; otherwise Windows restarts now.
void restartUnlessLeftToCaller(HandoffPhase& phase) {
    if (phase.run.deployment.noRestart) {
        phase.run.restartLeftToCaller = true;
        return;
    }
    phase.system.enableShutdownPrivilege();
    phase.system.restartSystem();
    phase.run.rebootStarted = true;
}

}  // namespace

void restartAndResume(HandoffPhase& phase) {
    ResumeCommand command;
    const bool mayAsk = !phase.run.unattended() && !phase.run.deployment.noRestart;
    if (composeFittingResumeCommand(phase, command)) {
        registerResumeCommand(phase, phase.run.settings->productCode(), command.c_str());
    } else if (!mayAsk) {
        phase.run.endCause = "the resume command did not fit";
        return;
    } else {
        // A cut command could name another file: nothing is registered, and
        // the user learns that the installation must be started again.
        FixedText<512> text;
        loadMessageText(*phase.run.settings, phase.ui, MessageId::Reboot, text.buffer(), text.capacity());
        text.append(kRunSetupAgainText);
        if (askUser(phase.messages, text.c_str(), phase.run.ProductName(), kBoxYesNo) != kAnswerYes)
            return;
    }
    restartUnlessLeftToCaller(phase);
}

namespace {

// The launcher with this run's switches (never its password, which no
// registry value may hold) and the arguments that go to msiexec. False when
// it does not fit what Windows runs from RunOnce.
bool composeLauncherResume(HandoffPhase& phase, ResumeCommand& command) {
    const DeploymentSwitches& switches = phase.run.deployment;
    command.set("\"");
    command.append(phase.launcher.launcherPath);
    command.append("\"");
    if (switches.mode == DeploymentMode::Quiet) command.append(" /quiet");
    if (switches.mode == DeploymentMode::Passive) command.append(" /passive");
    if (switches.noRestart) command.append(" /norestart");
    if (!switches.logPath.empty()) {
        command.append(" /log \"");
        command.append(switches.logPath.c_str());
        command.append("\"");
    }
    if (phase.launcher.commandTail[0] != '\0') {
        command.append(" ");
        command.append(phase.launcher.commandTail);
    }
    // A full buffer may have cut the command.
    return command.size() + 1 < command.capacity();
}

}  // namespace

void restartForPrerequisites(HandoffPhase& phase, bool runAgain) {
    Run& run = phase.run;
    ResumeCommand command;
    FixedText<512> question;
    loadMessageText(*run.settings, phase.ui, MessageId::Reboot, question.buffer(), question.capacity());
    // Registered before the question, as the Reboot text promises: whenever
    // Windows restarts, the installation goes on.
    const bool fits = runAgain && composeLauncherResume(phase, command);
    if (fits) registerResumeCommand(phase, run.settings->productCode(), command.c_str());
    if (runAgain && !fits) {
        if (run.unattended() || run.deployment.noRestart) {
            run.endCause = "the resume command did not fit";
            return;
        }
        question.append(kRunSetupAgainText);
    }
    if (run.deployment.noRestart) {
        logLine(phase.log, kRestartNotAskedLine);
    } else if (askUser(phase.messages, question.c_str(), run.ProductName(), kBoxYesNo, kAnswerYes) != kAnswerYes) {
        run.endCause = kRestartDeclined;
        return;
    }
    restartUnlessLeftToCaller(phase);
}

}  // namespace vexa
