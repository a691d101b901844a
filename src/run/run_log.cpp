#include "run/run_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "net/download.h"
#include "run/file_system.h"
#include "run/launch_state.h"
#include "run/log_masking.h"

namespace vexa {

namespace {

constexpr size_t kTextLimit = 1000;            // a formatted line before masking and the time stamp
constexpr size_t kLineSize = kTextLimit + 40;  // with the time stamp, the masks and CR LF
constexpr size_t kNameLimit = 128;             // of the product name in the file name

void WriteLine(LaunchState& state, const char* text) {
    RunLog& log = state.runLog;
    if (!log.open) return;
    LocalTime now;
    state.os->localTime(now);
    char line[kLineSize];
    int stamp = std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", unsigned{now.year},
                              unsigned{now.month}, unsigned{now.day}, unsigned{now.hour}, unsigned{now.minute},
                              unsigned{now.second}, unsigned{now.milliseconds});
    if (stamp < 0 || static_cast<size_t>(stamp) >= sizeof line) stamp = 0;
    MaskLogText(text, line + stamp, sizeof line - static_cast<size_t>(stamp) - 2);
    size_t length = std::strlen(line);
    line[length++] = '\r';
    line[length++] = '\n';
    // A log that fails once is given up, never retried on every line.
    if (state.os->writeFile(log.file, line, static_cast<int32_t>(length)) != static_cast<int32_t>(length)) {
        state.os->closeFile(log.file);
        log.open = false;
    }
}

// The product name as a file name can hold it; trail bytes of a double-byte
// character are kept as they are.
void FileNameOf(System& system, const char* name, char* buffer, size_t capacity) {
    size_t n = 0;
    for (const char* p = name; *p && n + 2 < capacity; ++p) {
        char c = *p;
        if (system.isLeadByte(static_cast<uint8_t>(c)) && p[1] != '\0') {
            buffer[n++] = c;
            buffer[n++] = *++p;
            continue;
        }
        if (static_cast<uint8_t>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c)) c = '_';
        buffer[n++] = c;
    }
    buffer[n] = '\0';
}

// False when the folder is unknown or the path does not fit: a cut path
// would name another file.
bool LogPath(LaunchState& state, FixedText<260>& path) {
    const char* folder = state.settings->logFolder();
    if (folder[0] != '\0') {
        path.set(folder);
    } else {
        size_t length = state.os->temporaryFolder(path.buffer(), path.capacity());
        if (length == 0 || length >= path.capacity()) return false;
    }
    if (path.empty() || std::strlen(folder) >= path.capacity()) return false;
    if (!EndsWithBackslash(*state.os, path.c_str())) path.append("\\");

    char name[kNameLimit];
    FileNameOf(*state.os, state.ProductName(), name, sizeof name);
    LocalTime now;
    state.os->localTime(now);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%sSetup %04u-%02u-%02u %02u%02u%02u.log", name[0] ? " " : "",
                  unsigned{now.year}, unsigned{now.month}, unsigned{now.day}, unsigned{now.hour},
                  unsigned{now.minute}, unsigned{now.second});
    if (path.size() + std::strlen(name) + std::strlen(stamp) + 1 > path.capacity()) return false;
    path.append(name);
    path.append(stamp);
    return true;
}

void DescribeRoute(const LaunchState& state, char* buffer, size_t capacity) {
    if (state.downloadClient)
        net::describeRoute(*state.downloadClient, buffer, capacity);
    else
        copyText(buffer, capacity, "route not known");
}

void Version(uint32_t ms, uint32_t ls, char* buffer, size_t capacity) {
    std::snprintf(buffer, capacity, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFFu, ls >> 16, ls & 0xFFFFu);
}

const char* EndReason(const LaunchState& state, int exitCode) {
    if (state.rebootStarted) return "Windows restarts; the installation resumes after it";
    if (state.commandLineTooLong) return "msiexec's command line did not fit, so nothing was run";
    if (state.cancelled) return "cancelled by the user";
    if (exitCode == kExitNoAdministrator) return "a runtime must be installed and the user is no administrator";
    if (exitCode == kExitFailed)
        return "the password was not given, the installed version was kept, or the package could not be placed";
    return "ended before msiexec ran";
}

}  // namespace

void OpenRunLog(LaunchState& state) {
    RunLog& log = state.runLog;
    log.open = false;
    if (!state.settings->logEnabled()) return;
    FixedText<260> path;
    if (!LogPath(state, path)) return;
    log.file = state.os->openForAppend(path.c_str());
    log.open = log.file != kNoFile;
    if (state.settings == &state.sideFileSettings)
        LogLine(state, "Vexa Setup %s, configured by the side file %s", state.modulePath.c_str(),
                state.sideFileSettings.iniPath());
    else
        LogLine(state, "Vexa Setup %s, configured by its payload", state.modulePath.c_str());
    LogLine(state, "Command line: %s", state.commandTail.c_str());
}

void LogLine(LaunchState& state, const char* format, ...) {
    if (!state.runLog.open) return;
    char text[kTextLimit];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    text[sizeof text - 1] = '\0';
    WriteLine(state, text);
}

void LogRuntime(LaunchState& state, bool dotNet, uint32_t installedMS, uint32_t installedLS, bool install) {
    if (!state.runLog.open) return;
    RequiredVersion required = state.settings->requiredVersion();
    char installed[32], wanted[32];
    Version(installedMS, installedLS, installed, sizeof installed);
    if (required.ms == 0 && required.ls == 0)
        copyText(wanted, sizeof wanted, "none");
    else
        Version(required.ms, required.ls, wanted, sizeof wanted);
    LogLine(state, "Runtime: %s %s found, %s required; %s", dotNet ? ".NET Framework" : "Windows Installer",
            installed, wanted, install ? "installing the runtime" : "no runtime installation");
}

void LogDownload(LaunchState& state, const char* url, int32_t status, int32_t bytes, const char* diagnostic) {
    if (!state.runLog.open) return;
    char route[320];
    DescribeRoute(state, route, sizeof route);
    LogLine(state, "Download %s: %s; status %d, %d bytes%s%s", url, route, static_cast<int>(status),
            static_cast<int>(bytes), diagnostic && diagnostic[0] ? "; client: " : "", diagnostic ? diagnostic : "");
}

void LogProgramEnd(LaunchState& state, const char* program, bool started, uint32_t exitCode) {
    state.runLog.programRan = started;
    state.runLog.lastProgramExit = exitCode;
    if (started)
        LogLine(state, "%s ended with exit code %u", program, static_cast<unsigned>(exitCode));
    else
        LogLine(state, "%s could not be started", program);
}

void CloseRunLog(LaunchState& state, int exitCode) {
    RunLog& log = state.runLog;
    if (!log.open) return;
    if (!state.installerProgram.empty() && log.programRan)
        LogLine(state, "Run ended with exit code %d: msiexec ended with exit code %u", exitCode,
                static_cast<unsigned>(log.lastProgramExit));
    else
        LogLine(state, "Run ended with exit code %d: %s", exitCode, EndReason(state, exitCode));
    if (!log.open) return;
    state.os->closeFile(log.file);
    log.open = false;
}

}  // namespace vexa
