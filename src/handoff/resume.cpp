// Registering the installer command for the next logon and restarting, and
// removing a resume value that an earlier run left under the Run key.

#include "handoff/resume.h"

#include "base/fixed_text.h"
#include "os/platform_constants.h"

namespace vexa {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsBracedGuid(const char* text) {
    if (textLength(text, 40) != 38 || text[0] != '{' || text[37] != '}') return false;
    for (int i = 1; i < 37; ++i) {
        bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? text[i] != '-' : !IsHexDigit(text[i])) return false;
    }
    return true;
}

// Input positions of the braced text, in output order.
constexpr int kPackOrder[kPackedCodeLength] = {
    8,  7,  6,  5,  4,  3,  2,  1,                       // first group, reversed
    13, 12, 11, 10,                                      // second group, reversed
    18, 17, 16, 15,                                      // third group, reversed
    21, 20, 23, 22,                                      // fourth group, pairs swapped
    26, 25, 28, 27, 30, 29, 32, 31, 34, 33, 36, 35};     // fifth group, pairs swapped

}  // namespace

bool PackProductCode(const char* productCode, char* buffer, size_t capacity) {
    if (capacity) buffer[0] = '\0';
    if (capacity <= kPackedCodeLength || !IsBracedGuid(productCode)) return false;
    for (size_t i = 0; i < kPackedCodeLength; ++i) buffer[i] = productCode[kPackOrder[i]];
    buffer[kPackedCodeLength] = '\0';
    return true;
}

void RemoveResumeValue(LaunchState& state) {
    if (state.settings->productCode()[0] == '\0') return;
    state.os->deleteRegistryValue(RegistryRoot::CurrentUser, kRunKey, kResumeValueName);
}

void RegisterResumeCommand(LaunchState& state, const char* productCode, const char* command) {
    char packed[kPackedCodeLength + 1];
    uint32_t size = 1024;
    // Windows Installer resumes its own interrupted installation of the product.
    if (PackProductCode(productCode, packed, sizeof packed) &&
        state.os->queryRegistryValueSize(RegistryRoot::LocalMachine, kRunOnceEntriesKey, packed, size) && size > 1)
        return;
    state.os->createRegistryText(RegistryRoot::CurrentUser, kRunOnceKey, kResumeValueName, command);
}

void RestartAndResume(LaunchState& state) {
    // msiexec by its full path, quoted: the logon runs the command through the
    // normal program search, which a bare name would leave open to planting.
    char systemFolder[260];
    size_t length = state.os->systemFolder(systemFolder, sizeof systemFolder);
    FixedText<2400> command;
    command.set("\"");
    command.append(systemFolder);
    command.append(kInstallerProgramInSystemFolder);
    command.append("\" ");
    bool fits = length > 0 && length < sizeof systemFolder &&
                command.size() + state.installerCommandLine.size() + 1 < command.capacity();
    command.append(state.installerCommandLine.c_str());
    // A cut command could name another file: then nothing is registered.
    if (fits) RegisterResumeCommand(state, state.settings->productCode(), command.c_str());
    state.os->enableShutdownPrivilege();
    state.os->restartSystem();
    state.rebootStarted = true;
}

}  // namespace vexa
