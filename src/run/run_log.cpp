#include "run/run_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "net/download.h"
#include "run/file_system.h"
#include "settings/deployment_switches.h"
#include "run/launch_state.h"

namespace vexa {

namespace {

constexpr size_t kTextLimit = 1000;            // a formatted line before masking and the time stamp
constexpr size_t kLineSize = kTextLimit + 40;  // with the time stamp, the masks and CR LF
constexpr size_t kNameLimit = 128;
constexpr char kLauncherName[] = "Vexa";             // of the product name in the file name

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The property name that ends just before "=" at equals holds PASSWORD.
bool NamesPassword(const char* text, const char* equals) {
    const char* start = equals;
    while (start > text && IsNameChar(start[-1])) --start;
    static const char kWord[] = "PASSWORD";
    const size_t word = sizeof kWord - 1;
    for (const char* p = start; p + word <= equals; ++p) {
        size_t i = 0;
        while (i < word && Upper(p[i]) == kWord[i]) ++i;
        if (i == word) return true;
    }
    return false;
}

bool EndsAuthority(char c) { return c == '\0' || std::strchr("/ \"\t\r\n?#", c) != nullptr; }

bool EndsBareValue(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

// A name in another code page than the system's would come out garbled
// (Cyrillic letters as Western ones), or give no file at all.
bool SpeltForTheSystem(LaunchState& state) {
    if (state.os->charSetIsSystems(state.settings->charSet())) return true;
    for (const char* p = state.ProductName(); *p; ++p)
        if (static_cast<uint8_t>(*p) >= 0x80) return false;
    return true;
}

// False when the folder is unknown or the path does not fit: a cut path
// would name another file.
bool LogPath(LaunchState& state, const char* productName, FixedText<260>& path) {
    // /log names the file itself; its folders are made when missing.
    if (!state.deployment.logPath.empty()) {
        path.set(state.deployment.logPath.c_str());
        CreateFoldersOnPath(*state.os, path.c_str());
        return true;
    }
    const char* folder = state.configured() ? state.settings->logFolder() : "";
    if (folder[0] != '\0') {
        path.set(folder);
    } else {
        size_t length = state.os->temporaryFolder(path.buffer(), path.capacity());
        if (length == 0 || length >= path.capacity()) return false;
    }
    if (path.empty() || std::strlen(folder) >= path.capacity()) return false;
    if (!EndsWithBackslash(*state.os, path.c_str())) path.append("\\");

    char name[kNameLimit];
    FileNameOf(*state.os, productName, name, sizeof name);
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
    if (state.restartLeftToCaller) return "Windows must restart; the installation resumes after it";
    if (state.endCause) return state.endCause;
    if (!state.lastMessage.empty()) return state.lastMessage.c_str();
    if (state.runCompleted) return "nothing was left to run";
    if (state.commandLineTooLong) return "msiexec's command line did not fit, so nothing was run";
    if (state.cancelled) return "cancelled by the user";
    if (exitCode == kExitNoAdministrator) return "a runtime must be installed and the user is no administrator";
    if (state.programNotStarted) return "a program could not be started";
    if (exitCode == kExitFailed) return "the package could not be placed";
    return "ended before msiexec ran";
}

}  // namespace

void MaskLogText(const char* text, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < capacity) buffer[n++] = c;
    };
    auto putText = [&](const char* more) {
        while (*more) put(*more++);
    };
    const char* p = text;
    while (*p) {
        if (p[0] == ':' && p[1] == '/' && p[2] == '/') {
            putText("://");
            p += 3;
            const char* at = nullptr;
            for (const char* q = p; !EndsAuthority(*q); ++q)
                if (*q == '@') at = q;
            if (at) {
                putText("***");
                p = at;   // the "@" and the host follow as they are
            }
            continue;
        }
        if (*p == '=' && NamesPassword(text, p)) {
            put(*p++);
            if (*p == '"') {
                const char* close = std::strchr(p + 1, '"');
                p = close ? close + 1 : p + std::strlen(p);
                putText("\"***\"");
            } else {
                while (!EndsBareValue(*p)) ++p;
                putText("***");
            }
            continue;
        }
        char c = *p++;
        put(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
    }
    buffer[n] = '\0';
}

void OpenRunLog(LaunchState& state) {
    RunLog& log = state.runLog;
    log.open = false;
    // /log asks for the log, whatever the settings say; before the settings
    // are read only an unattended run writes one.
    const bool wanted = !state.deployment.logPath.empty() ||
                        (state.configured() ? state.settings->logEnabled() : state.unattended());
    if (!wanted) return;
    FixedText<260> path;
    // Before any settings the launcher goes by its own name, and so it does
    // when the product's name gives no file (bytes that the system's code
    // page cannot spell).
    const char* name = state.configured() && SpeltForTheSystem(state) ? state.ProductName() : kLauncherName;
    if (!LogPath(state, name, path)) return;
    log.file = state.os->openForAppend(path.c_str());
    if (log.file == kNoFile && name != kLauncherName && LogPath(state, kLauncherName, path))
        log.file = state.os->openForAppend(path.c_str());
    log.open = log.file != kNoFile;
    if (!state.configured())
        LogLine(state, "Vexa Setup %s, not configured", state.modulePath.c_str());
    else if (state.settings == &state.sideFileSettings)
        LogLine(state, "Vexa Setup %s, configured by the side file %s", state.modulePath.c_str(),
                state.sideFileSettings.iniPath());
    else
        LogLine(state, "Vexa Setup %s, configured by its payload", state.modulePath.c_str());
    uint32_t major = 0, minor = 0, build = 0;
    state.os->windowsVersion(major, minor, build);
    LogLine(state, "Launcher version " VEXA_VERSION " on Windows %u.%u.%u%s%s", static_cast<unsigned>(major),
            static_cast<unsigned>(minor), static_cast<unsigned>(build),
            (state.account & kAccountElevated) ? ", elevated" : ", not elevated",
            (state.account & kAccountLocalSystem) ? ", as LocalSystem" : "");
    const DeploymentSwitches& deployment = state.deployment;
    if (deployment.given)
        LogLine(state, "Deployment switches:%s%s%s%s%s",
                deployment.mode == DeploymentMode::Quiet     ? " /quiet"
                : deployment.mode == DeploymentMode::Passive ? " /passive"
                                                             : "",
                deployment.noRestart ? " /norestart" : "", deployment.help ? " /?" : "",
                deployment.logPath.empty() ? "" : " /log", deployment.hasPassword ? " /password=***" : "");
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
    if (state.installerRan) {
        const uint32_t code = state.installerExitCode;
        const bool failed = code != 0 && code != 3010 && code != 1641;
        LogLine(state, "Run ended with exit code %d: msiexec ended with exit code %u%s", exitCode,
                static_cast<unsigned>(code),
                !failed                           ? ""
                : state.deployment.logPath.empty() ? "; /log PATH gives msiexec's verbose log"
                                                   : "; msiexec's verbose log is beside this log");
    } else if (log.programRan) {
        // Only runtime installers run before msiexec: the code is theirs.
        LogLine(state, "Run ended with exit code %d: %s (the runtime installer ended with exit code %u)", exitCode,
                EndReason(state, exitCode), static_cast<unsigned>(log.lastProgramExit));
    } else
        LogLine(state, "Run ended with exit code %d: %s", exitCode, EndReason(state, exitCode));
    if (!log.open) return;
    state.os->closeFile(log.file);
    log.open = false;
}

}  // namespace vexa
