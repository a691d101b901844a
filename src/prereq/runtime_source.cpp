// Where a runtime installer comes from: a stream of the payload, a download,
// or a program named by the side configuration file.

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "format/sha256.h"
#include "os/owned.h"
#include "net/download.h"
#include "prereq/runtime_installation.h"
#include "run/file_system.h"
#include "run/messages.h"
#include "run/progress_window.h"
#include "run/run_log.h"
#include "run/stream_extraction.h"

namespace vexa {

namespace {

constexpr int kNameAttempts = 8;

Next stop(LaunchState& state) {
    state.exitCode = kExitNormal;
    return Next::Stop;
}

bool EndsWithTmp(const char* name) {
    size_t length = std::strlen(name);
    if (length <= 4) return false;
    const char* ending = name + length - 4;
    return ending[0] == '.' && (ending[1] | 0x20) == 't' && (ending[2] | 0x20) == 'm' && (ending[3] | 0x20) == 'p';
}

// A new "KVB" file with the extension ".exe" in the temporary folder, in
// step.installer. The ".exe" name is created exclusively: a file or link that
// someone left under that name is never written through. A name that is
// taken keeps its ".TMP" file until the end, so that the next name differs.
FileHandle CreateRuntimeFile(LaunchState& state, RuntimeStep& step) {
    FixedText<260> taken[kNameAttempts];
    FileHandle file = kNoFile;
    FixedText<512>& path = step.installer;
    for (int attempt = 0; attempt < kNameAttempts && file == kNoFile; ++attempt) {
        if (!MakeTempFileName(state, taken[attempt].buffer(), taken[attempt].capacity())) break;
        path.set(taken[attempt].c_str());
        if (!EndsWithTmp(path.c_str())) {
            taken[attempt].clear();   // the system's own new file is ours to fill
            file = state.os->openForReadWrite(path.c_str());
            break;
        }
        path.truncate(path.size() - 4);
        path.append(".exe");
        file = state.os->createNewFile(path.c_str());
    }
    for (auto& name : taken)
        if (!name.empty()) state.os->deleteFile(name.c_str());
    return file;
}

// Runtime streams are never scrambled; a failure ends the run with exit code 0.
Next ExtractRuntime(LaunchState& state, RuntimeStep& step, RuntimeKind kind, FileHandle file) {
    return ExtractIntoFile(state, file, step.installer.c_str(), state.payloadIndex.runtime(kind), false, kExitNormal);
}

int32_t FileSize(Files& files, const char* path) {
    OwnedFile file(files, files.openForReading(path));
    if (!file) return 0;
    int64_t size = files.seekFile(file.get(), 0, SeekFrom::End);
    if (size < 0) return 0;
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

int32_t CallDownloadClient(LaunchState& state, const net::DownloadRequest& request) {
    if (state.downloadRuntime) return state.downloadRuntime(state, request);
    if (!state.downloadClient) return -1;
    return net::download(*state.downloadClient, request);
}

Next ReportDownloadFailure(LaunchState& state, const RuntimeStep& step) {
    char internet[256];
    MessageText(state, MessageId::Internet, internet, sizeof internet);
    FixedText<1024> text;
    text.set(internet);
    text.append(" ");
    text.append(step.diagnostic.c_str());
    ShowInstallMessage(state, text.c_str());
    return stop(state);
}

// A pinned runtime must also be the very file the author pinned: the
// signature says who made it, the SHA-256 which one it is. Read by path
// while the caller holds the lock, so the file read is the file that runs.
// Out of line: inlined into its one caller it costs the stub 150 bytes more.
__attribute__((noinline)) bool MatchesPin(LaunchState& state, const char* path, const uint8_t* pin) {
    if (!pin) return false;
    FileHandle file = state.os->openForReading(path);
    if (file == kNoFile) return false;
    Sha256 sha;
    int32_t got;
    while ((got = state.os->readFile(file, state.ioBuffer, kIoBufferSize)) > 0)
        sha.add(state.ioBuffer, static_cast<size_t>(got));
    state.os->closeFile(file);
    uint8_t digest[kSha256Size];
    sha.finish(digest);
    return got == 0 && std::memcmp(digest, pin, kSha256Size) == 0;
}

// Downloaded code runs only with a trusted Authenticode signature, and with
// the pinned SHA-256 when the author pinned one. The file stays locked from
// the check until it has run, so it cannot be swapped.
Next VerifyDownload(LaunchState& state, RuntimeStep& step, RuntimeKind kind) {
    const char* path = step.installer.c_str();
    void* lock = state.os->lockFileAgainstChanges(path);
    int32_t result = lock ? state.os->verifyFileSignature(lock, path) : -1;
    const uint8_t* pin;
    if (result == 0 && (!state.settings->runtimePin(kind, pin) || MatchesPin(state, path, pin))) {
        step.installerLock = lock;
        return Next::Continue;
    }
    if (lock) state.os->unlockFile(lock);
    state.os->deleteFile(path);
    char line[40];
    std::snprintf(line, sizeof line, result != 0 ? "Signature=0x%08X\r\n" : "Sha256=mismatch\r\n",
                  static_cast<unsigned>(result));
    step.diagnostic.append(line);
    return ReportDownloadFailure(state, step);
}

// step.url holds the runtime's URL.
Next DownloadRuntime(LaunchState& state, RuntimeStep& step, RuntimeKind kind, int32_t size) {
    state.downloadTotal = size;
    state.downloadDone = 0;
    EnsureProgressWindow(state);
    if (state.progressWindow) state.os->startTimer(state.progressWindow, kProgressTimerId, kProgressTimerPeriod);
    PumpMessages(state);

    step.diagnostic.clear();
    net::DownloadRequest request;
    request.cancelFlag = &state.cancelled;
    request.url = step.url.c_str();
    request.target = step.installer.c_str();
    // A quiet run has no progress window; the socket engine still needs a
    // window for its events, or it would wait for them forever.
    WindowHandle eventWindow = state.progressWindow ? nullptr : state.os->createSocketEventWindow();
    request.notifyWindow = state.progressWindow ? state.progressWindow : eventWindow;
    request.progressCounter = &state.downloadDone;
    request.expectedSize = state.downloadTotal;
    request.progressUnits = state.downloadTotal;
    request.diagnosticText = step.diagnostic.buffer();
    int32_t status = CallDownloadClient(state, request);
    if (eventWindow) state.os->destroyWindow(eventWindow);

    // The client adds all units when it ends well, whatever it received: the
    // file on disk tells what really arrived.
    if (state.downloadDone == state.downloadTotal) {
        state.downloadDone = 0;
        state.downloadDone = FileSize(*state.os, step.installer.c_str());
    }
    LogDownload(state, step.url.c_str(), status, state.downloadDone, step.diagnostic.c_str());
    if (state.cancelled || status < 0 || state.downloadDone < kMinimumDownloadSize) {
        state.os->deleteFile(step.installer.c_str());
        if (state.cancelled) return stop(state);
        return ReportDownloadFailure(state, step);
    }
    return VerifyDownload(state, step, kind);
}

}  // namespace

Next ObtainRuntimeInstaller(LaunchState& state, RuntimeStep& step, RuntimeKind kind) {
    step.installerIsOurs = false;
    step.installerLock = nullptr;
    RuntimeOffer offer = state.settings->runtime(kind);
    bool programNamed = state.settings->runtimeLocation(kind, step.url.buffer(), step.url.capacity());
    if (!offer.downloaded && programNamed) {
        step.installer.set(step.url.c_str());
        return Next::Continue;
    }
    FileHandle file = CreateRuntimeFile(state, step);
    if (file == kNoFile) {
        ShowInstallMessage(state, nullptr);
        return stop(state);
    }
    step.installerIsOurs = true;
    if (!offer.downloaded) return ExtractRuntime(state, step, kind, file);
    state.os->closeFile(file);
    return DownloadRuntime(state, step, kind, offer.downloadSize);
}

}  // namespace vexa
