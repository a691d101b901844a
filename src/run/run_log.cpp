#include "run/run_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "run/file_system.h"
#include "run/log_masking.h"

namespace vexa {

namespace {

constexpr size_t kTextLimit = 1000;            // a masked line without the time stamp
constexpr size_t kLineSize = kTextLimit + 40;  // with the time stamp, its NUL and CR LF
// Room for the longest line a call site formats: msiexec's program and its
// whole command line.
constexpr size_t kFormattedLimit = kCommandLineCapacity + 1024;
constexpr size_t kNameLimit = 128;             // of the product name in the file name
constexpr char kLauncherName[] = "Vexa";       // the file's name before the settings, or instead of theirs
constexpr unsigned kNameAttempts = 99;         // runs started in one second: "... 203015 (2).log" and on

void writeLine(RunLog& log, const char* text) {
    if (!log.isOpen()) return;
    LocalTime now;
    log.system.localTime(now);
    char line[kLineSize];
    int stamp = std::snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", unsigned{now.year},
                              unsigned{now.month}, unsigned{now.day}, unsigned{now.hour}, unsigned{now.minute},
                              unsigned{now.second}, unsigned{now.milliseconds});
    if (stamp < 0 || static_cast<size_t>(stamp) >= sizeof line) stamp = 0;
    maskLogText(text, line + stamp, kTextLimit + 1);
    size_t length = std::strlen(line);
    line[length++] = '\r';
    line[length++] = '\n';
    // A log that fails once is given up, never retried on every line.
    if (log.files.writeFile(log.file.get(), line, static_cast<int32_t>(length)) != static_cast<int32_t>(length))
        log.file.reset();
}

// False when the folder is unknown or the path does not fit: a cut path
// would name another file.
bool composeLogPath(RunLog& log, const Run& run, const char* productName, const LocalTime& now, unsigned attempt,
             FixedText<260>& path) {
    // /log names the file itself; its folders are made when missing.
    if (!run.deployment.logPath.empty()) {
        path.set(run.deployment.logPath.c_str());
        createFoldersOnPath(log.files, log.system, path.c_str());
        return true;
    }
    const char* folder = run.configured() ? run.settings->logFolder() : "";
    if (folder[0] != '\0') {
        path.set(folder);
    } else {
        size_t length = log.files.temporaryFolder(path.buffer(), path.capacity());
        if (length == 0 || length >= path.capacity()) return false;
    }
    if (path.empty() || std::strlen(folder) >= path.capacity()) return false;
    if (!endsWithBackslash(log.system, path.c_str())) path.append("\\");

    char name[kNameLimit];
    fileNameOf(log.system, productName, name, sizeof name);
    char number[16] = "";
    if (attempt > 1) std::snprintf(number, sizeof number, " (%u)", attempt);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%sSetup %04u-%02u-%02u %02u%02u%02u%s.log", name[0] ? " " : "",
                  unsigned{now.year}, unsigned{now.month}, unsigned{now.day}, unsigned{now.hour},
                  unsigned{now.minute}, unsigned{now.second}, number);
    if (path.size() + std::strlen(name) + std::strlen(stamp) + 1 > path.capacity()) return false;
    path.append(name);
    path.append(stamp);
    return true;
}

void formatVersion(uint32_t ms, uint32_t ls, char* buffer, size_t capacity) {
    std::snprintf(buffer, capacity, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFFu, ls >> 16, ls & 0xFFFFu);
}

// A name in another code page than the system's would come out garbled
// (Cyrillic letters as Western ones), or give no file at all.
bool speltForTheSystem(RunLog& log, const Run& run) {
    if (log.system.charSetIsSystems(run.settings->charSet())) return true;
    for (const char* p = run.ProductName(); *p; ++p)
        if (static_cast<uint8_t>(*p) >= 0x80) return false;
    return true;
}

const char* endReason(const Run& run, HandoffEnd handoff) {
    if (run.rebootStarted) return "Windows restarts; the installation resumes after it";
    if (run.restartLeftToCaller) return "Windows must restart; the installation resumes after it";
    if (run.endCause) return run.endCause;
    if (!run.lastMessage.empty()) return run.lastMessage.c_str();
    if (run.runCompleted) return "nothing was left to run";
    if (handoff.commandLineTooLong) return "msiexec's command line did not fit, so nothing was run";
    if (run.cancelled) return "cancelled by the user";
    return "ended before msiexec ran";
}

// The switches that were given, as the switch table shows them (never a
// value), a switch refused, and a mode that msiexec's own UI level set.
void logDeploymentSwitches(RunLog& log, const DeploymentSwitches& deployment) {
    if (deployment.given) {
        FixedText<128> line;
        for (size_t i = 0; i < kDeploymentSwitchCount; ++i) {
            if (!switchIsSet(deployment, kDeploymentSwitches[i].action)) continue;
            line.append(" ");
            line.append(kDeploymentSwitches[i].logged);
        }
        logLine(log, "Deployment switches:%s", line.c_str());
    }
    if (deployment.fault) logLine(log, "Deployment switch refused: %s", deployment.fault);
    if (deployment.modeFromInstallerLevel)
        logLine(log, "msiexec's UI level on the command line: unattended, as under %s",
                deployment.mode == DeploymentMode::Quiet ? "/quiet" : "/passive");
}

// /log's file is the caller's: later runs append to it. Every other run
// gets a file of its own, made where none is, so that runs started in the
// same second never write into one file.
FileHandle openLogFile(RunLog& log, const Run& run, const char* name) {
    LocalTime now;
    log.system.localTime(now);
    FixedText<260> path;
    if (!run.deployment.logPath.empty())
        return composeLogPath(log, run, name, now, 1, path) ? log.files.openForAppend(path.c_str()) : kNoFile;
    for (unsigned attempt = 1; attempt <= kNameAttempts && composeLogPath(log, run, name, now, attempt, path); ++attempt) {
        FileHandle file = log.files.createNewFile(path.c_str());
        if (file != kNoFile) return file;
        // Only a name that is taken tries the next number; one that cannot
        // be made at all gives up the name.
        OwnedFile existing(log.files, log.files.openForReading(path.c_str()));
        if (!existing) return kNoFile;
    }
    return kNoFile;
}

}  // namespace

void openRunLog(RunLog& log, const Run& run, const RunOrigin& origin) {
    log.file.reset();
    // /log asks for the log, whatever the settings say; before the settings
    // are read only an unattended run writes one.
    const bool wanted = !run.deployment.logPath.empty() ||
                        (run.configured() ? run.settings->logEnabled() : run.unattended());
    if (!wanted) return;
    // Before any settings the launcher goes by its own name, and so it does
    // when the product's name gives no file (bytes that the system's code
    // page cannot spell).
    const char* name = run.configured() && speltForTheSystem(log, run) ? run.ProductName() : kLauncherName;
    log.file.reset(log.files, openLogFile(log, run, name));
    if (!log.isOpen() && name != kLauncherName) log.file.reset(log.files, openLogFile(log, run, kLauncherName));
    const char* configuredBy = !run.configured() ? "not configured"
                               : origin.sideFile ? "configured by the side file "
                                                 : "configured by its payload";
    logLine(log, "Vexa Setup %s, %s%s", origin.launcherPath, configuredBy,
            run.configured() && origin.sideFile ? origin.sideFile : "");
    uint32_t major = 0, minor = 0, build = 0;
    log.system.windowsVersion(major, minor, build);
    logLine(log, "Launcher version " VEXA_VERSION " on Windows %u.%u.%u%s%s", static_cast<unsigned>(major),
            static_cast<unsigned>(minor), static_cast<unsigned>(build),
            (run.account & kAccountElevated) ? ", elevated" : ", not elevated",
            (run.account & kAccountLocalSystem) ? ", as LocalSystem" : "");
    logDeploymentSwitches(log, run.deployment);
    logLine(log, "Command line: %s", origin.commandTail);
}

void logLine(RunLog& log, const char* format, ...) {
    if (!log.isOpen()) return;
    // Formatted whole, masked, and only then cut to the line's limit: a cut
    // before the mask could end a URL's credentials before their '@'. Static,
    // as one thread writes the log: the size costs no file bytes and no stack.
    static char text[kFormattedLimit];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    text[sizeof text - 1] = '\0';
    writeLine(log, text);
}

void logRuntime(RunLog& log, RequiredVersion required, const char* runtime, uint32_t installedMS,
                uint32_t installedLS, bool install) {
    if (!log.isOpen()) return;
    char installed[32], wanted[32];
    formatVersion(installedMS, installedLS, installed, sizeof installed);
    if (required.ms == 0 && required.ls == 0)
        copyText(wanted, sizeof wanted, "none");
    else
        formatVersion(required.ms, required.ls, wanted, sizeof wanted);
    logLine(log, "Runtime: %s %s found, %s required; %s", runtime, installed, wanted, install ? "installing the runtime" : "no runtime installation");
}

void logDownload(RunLog& log, const char* route, const char* url, int32_t status, int32_t bytes,
                 const char* diagnostic) {
    if (!log.isOpen()) return;
    if (route == nullptr) route = "route not known";
    logLine(log, "Download %s: %s; status %d, %d bytes%s%s", url, route, static_cast<int>(status),
            static_cast<int>(bytes), diagnostic && diagnostic[0] ? "; client: " : "", diagnostic ? diagnostic : "");
}

void logProgramEnd(RunLog& log, const char* program, bool started, uint32_t exitCode) {
    log.programRan = started;
    log.lastProgramExit = exitCode;
    if (started)
        logLine(log, "%s ended with exit code %u", program, static_cast<unsigned>(exitCode));
    else
        logLine(log, "%s could not be started", program);
}

void closeRunLog(RunLog& log, const Run& run, int exitCode, HandoffEnd handoff) {
    if (!log.isOpen()) return;
    if (run.installerRan) {
        const uint32_t code = run.installerExitCode;
        const bool failed = code != 0 && code != 3010 && code != 1641;
        logLine(log, "Run ended with exit code %d: msiexec ended with exit code %u%s", exitCode,
                static_cast<unsigned>(code),
                !failed                          ? ""
                : run.deployment.logPath.empty() ? "; /log PATH gives msiexec's verbose log"
                                                 : "; msiexec's verbose log is beside this log");
    } else if (log.programRan) {
        // Only runtime and prerequisite installers run before msiexec: the code is theirs.
        logLine(log, "Run ended with exit code %d: %s (the %s installer ended with exit code %u)", exitCode,
                endReason(run, handoff), log.prerequisiteRan ? "prerequisite's" : "runtime",
                static_cast<unsigned>(log.lastProgramExit));
    } else
        logLine(log, "Run ended with exit code %d: %s", exitCode, endReason(run, handoff));
    log.file.reset();
}

}  // namespace vexa
