// Where a runtime installer comes from: a stream of the payload, a download,
// or a program named by the side configuration file.

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "format/sha256.h"
#include "os/owned.h"
#include "net/download.h"
#include "prereq/runtime_installation.h"
#include "run/messages.h"
#include "run/progress_window.h"
#include "run/run_log.h"
#include "run/stream_extraction.h"

namespace vexa {

namespace {

// A random name that is taken is someone's plant or a leftover: never used,
// a new name is drawn.
constexpr int kFolderAttempts = 8;
constexpr int kRandomNameBytes = 8;        // 64 bits: no name can be guessed in advance
constexpr char kRuntimeFileName[] = "KVB.exe";

Next stop(LaunchState& state) {
    state.exitCode = kExitNormal;
    return Next::Stop;
}

void AppendHex(FixedText<260>& text, const uint8_t* bytes, int count) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        const char pair[3] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0xF], '\0'};
        text.append(pair);
    }
}

// A new folder "KVB" + 16 random hexadecimal digits in the temporary folder,
// in step.installerFolder. Created exclusively, so a folder or link that
// someone put under that name is never used; on Windows 9x, which keeps no
// access lists, it is an ordinary folder.
bool CreateRuntimeFolder(LaunchState& state, RuntimeStep& step) {
    FixedText<260>& folder = step.installerFolder;
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        folder.clear();
        size_t length = state.os->temporaryFolder(folder.buffer(), folder.capacity());
        if (length == 0 || length + 4 + 2 * kRandomNameBytes + sizeof kRuntimeFileName >= folder.capacity()) break;
        uint8_t random[kRandomNameBytes];
        if (!state.os->randomBytes(random, sizeof random)) break;
        folder.append("KVB");
        AppendHex(folder, random, kRandomNameBytes);
        if (state.os->createPrivateFolder(folder.c_str(), step.ntPlatform)) return true;
    }
    folder.clear();
    return false;
}

// The installer "KVB.exe" in a new folder of its own, in step.installer.
FileHandle CreateRuntimeFile(LaunchState& state, RuntimeStep& step) {
    if (!CreateRuntimeFolder(state, step)) return kNoFile;
    step.installer.set(step.installerFolder.c_str());
    step.installer.append("\\");
    step.installer.append(kRuntimeFileName);
    FileHandle file = state.os->createNewFile(step.installer.c_str());
    if (file == kNoFile) RemoveRuntimeFolder(state, step);
    return file;
}

Next DeleteRuntimeFile(LaunchState& state, RuntimeStep& step) {
    state.os->deleteFile(step.installer.c_str());
    RemoveRuntimeFolder(state, step);
    return stop(state);
}

// Runtime streams are never scrambled; a failure ends the run with exit code
// 0. The extracted file is held unchangeable from here until it has run.
Next ExtractRuntime(LaunchState& state, RuntimeStep& step, RuntimeKind kind, FileHandle file) {
    if (ExtractIntoFile(state, file, step.installer.c_str(), state.payloadIndex.runtime(kind), false, kExitNormal) ==
        Next::Stop) {
        RemoveRuntimeFolder(state, step);
        return Next::Stop;
    }
    step.installerLock = state.os->lockFileAgainstChanges(step.installer.c_str());
    if (step.installerLock) return Next::Continue;
    ShowInstallMessage(state, nullptr);
    return DeleteRuntimeFile(state, step);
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
    RemoveRuntimeFolder(state, step);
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
    request.quiet = state.quiet;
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
        RemoveRuntimeFolder(state, step);
        if (state.cancelled) return stop(state);
        return ReportDownloadFailure(state, step);
    }
    return VerifyDownload(state, step, kind);
}

}  // namespace

void RemoveRuntimeFolder(LaunchState& state, RuntimeStep& step) {
    if (!step.installerFolder.empty()) state.os->removeFolder(step.installerFolder.c_str());
    step.installerFolder.clear();
}

Next ObtainRuntimeInstaller(LaunchState& state, RuntimeStep& step, RuntimeKind kind) {
    step.installerIsOurs = false;
    step.installerLock = nullptr;
    step.installerFolder.clear();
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
