// Where a runtime installer comes from: a stream of the payload, a download,
// or a program named by the side configuration file.

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "launcher/phases.h"
#include "net/download.h"
#include "format/config_block.h"
#include "payload/side_configuration.h"
#include "prereq/runtime_installation.h"
#include "ui/progress_window.h"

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
// workPath. The ".exe" name is created exclusively: a file or link that
// someone left under that name is never written through. A name that is
// taken keeps its ".TMP" file until the end, so that the next name differs.
FileHandle CreateRuntimeFile(LaunchState& state) {
    FixedText<260> taken[kNameAttempts];
    FileHandle file = kNoFile;
    for (int attempt = 0; attempt < kNameAttempts && file == kNoFile; ++attempt) {
        if (!MakeTempFileName(state, taken[attempt].buffer(), taken[attempt].capacity())) break;
        state.workPath.set(taken[attempt].c_str());
        if (!EndsWithTmp(state.workPath.c_str())) {
            taken[attempt].clear();   // the system's own new file is ours to fill
            file = state.os->openForReadWrite(state.workPath.c_str());
            break;
        }
        state.workPath.truncate(state.workPath.size() - 4);
        state.workPath.append(".exe");
        file = state.os->createNewFile(state.workPath.c_str());
    }
    for (auto& name : taken)
        if (!name.empty()) state.os->deleteFile(name.c_str());
    return file;
}

Next ExtractRuntime(LaunchState& state, RuntimeKind kind, FileHandle file) {
    bool msiMode = !state.dotNetRuntime;
    if (msiMode && state.ntPlatform) state.selfFile.skip(state.config.streamSize9X);
    // Runtime streams are never scrambled; a failure ends the run with exit code 0.
    if (ExtractIntoFile(state, file, state.workPath.c_str(), StreamSizeOf(state, kind), false, kExitNormal) ==
        Next::Stop)
        return Next::Stop;
    if (msiMode && !state.ntPlatform) state.selfFile.skip(state.config.streamSizeNT);
    return Next::Continue;
}

int32_t FileSize(Os& os, const char* path) {
    FileHandle file = os.openForReading(path);
    if (file == kNoFile) return 0;
    int64_t size = os.seekFile(file, 0, SeekFrom::End);
    os.closeFile(file);
    if (size < 0) return 0;
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

int32_t CallDownloadClient(LaunchState& state, const net::DownloadRequest& request) {
    if (state.downloadRuntime) return state.downloadRuntime(state, request);
    if (!state.downloadClient) return -1;
    return net::download(*state.downloadClient, request);
}

Next ReportDownloadFailure(LaunchState& state) {
    char internet[256];
    MessageText(state, MessageId::Internet, internet, sizeof internet);
    FixedText<1024> text;
    text.set(internet);
    text.append(" ");
    text.append(state.runtimeDiagnostic.c_str());
    ShowInstallMessage(state, text.c_str());
    return stop(state);
}

// Downloaded code runs only with a trusted Authenticode signature. The file
// stays locked from the check until it has run, so it cannot be swapped.
Next VerifyDownload(LaunchState& state) {
    const char* path = state.workPath.c_str();
    void* lock = state.os->lockFileAgainstChanges(path);
    int32_t result = lock ? state.os->verifyFileSignature(lock, path) : -1;
    if (result == 0) {
        state.runtimeFileLock = lock;
        return Next::Continue;
    }
    if (lock) state.os->unlockFile(lock);
    state.os->deleteFile(path);
    char line[40];
    std::snprintf(line, sizeof line, "Signature=0x%08X\r\n", static_cast<unsigned>(result));
    state.runtimeDiagnostic.append(line);
    return ReportDownloadFailure(state);
}

Next DownloadRuntime(LaunchState& state, RuntimeKind kind) {
    if (state.hasPayload)
        readStringAt(state.selfFile, UrlPlaceOf(state, kind), state.runtimeUrl.buffer(),
                     static_cast<uint32_t>(state.runtimeUrl.capacity()));
    else
        state.os->readProfileText(state.iniPath.c_str(), kSideSection, KeysOf(kind).program, "",
                                  state.runtimeUrl.buffer(), state.runtimeUrl.capacity());
    state.downloadTotal = DownloadSizeOf(state, kind);
    state.downloadDone = 0;
    EnsureProgressWindow(state);
    if (state.progressWindow) state.os->startTimer(state.progressWindow, kProgressTimerId, kProgressTimerPeriod);
    PumpMessages(state);

    state.runtimeDiagnostic.clear();
    net::DownloadRequest request;
    request.cancelFlag = &state.cancelled;
    request.url = state.runtimeUrl.c_str();
    request.target = state.workPath.c_str();
    // A quiet run has no progress window; the socket engine still needs a
    // window for its events, or it would wait for them forever.
    WindowHandle eventWindow = state.progressWindow ? nullptr : state.os->createSocketEventWindow();
    request.notifyWindow = state.progressWindow ? state.progressWindow : eventWindow;
    request.progressCounter = &state.downloadDone;
    request.expectedSize = state.downloadTotal;
    request.progressUnits = state.downloadTotal;
    request.diagnosticText = state.runtimeDiagnostic.buffer();
    int32_t status = CallDownloadClient(state, request);
    if (eventWindow) state.os->destroyWindow(eventWindow);

    // The client adds all units when it ends well, whatever it received: the
    // file on disk tells what really arrived.
    if (state.downloadDone == state.downloadTotal) {
        state.downloadDone = 0;
        state.downloadDone = FileSize(*state.os, state.workPath.c_str());
    }
    if (state.cancelled || status < 0 || state.downloadDone < kMinimumDownloadSize) {
        state.os->deleteFile(state.workPath.c_str());
        if (state.cancelled) return stop(state);
        return ReportDownloadFailure(state);
    }
    if (VerifyDownload(state) == Next::Stop) return Next::Stop;
    // A downloaded runtime has no stream of its own; the other family's follows.
    if (state.hasPayload && !state.dotNetRuntime)
        state.selfFile.skip(state.ntPlatform ? state.config.streamSize9X : state.config.streamSizeNT);
    return Next::Continue;
}

}  // namespace

Next ObtainRuntimeInstaller(LaunchState& state, RuntimeKind kind) {
    state.runtimeFileIsOurs = false;
    state.runtimeFileLock = nullptr;
    bool downloaded = IsDownloaded(state, kind);
    if (!downloaded && !state.hasPayload) {
        state.os->readProfileText(state.iniPath.c_str(), kSideSection, KeysOf(kind).program, "",
                                  state.workPath.buffer(), 256);
        return Next::Continue;
    }
    FileHandle file = CreateRuntimeFile(state);
    if (file == kNoFile) {
        ShowInstallMessage(state, nullptr);
        return stop(state);
    }
    state.runtimeFileIsOurs = true;
    if (!downloaded) return ExtractRuntime(state, kind, file);
    state.os->closeFile(file);
    return DownloadRuntime(state, kind);
}

}  // namespace vexa
