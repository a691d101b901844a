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

Next stop(RuntimePhase& phase) {
    phase.run.exitCode = kExitNormal;
    return Next::Stop;
}

void appendHex(FixedText<260>& text, const uint8_t* bytes, int count) {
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
bool createRuntimeFolder(RuntimePhase& phase, RuntimeStep& step) {
    FixedText<260>& folder = step.installerFolder;
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        folder.clear();
        size_t length = phase.files.temporaryFolder(folder.buffer(), folder.capacity());
        if (length == 0 || length + 4 + 2 * kRandomNameBytes + sizeof kRuntimeFileName >= folder.capacity()) break;
        uint8_t random[kRandomNameBytes];
        if (!phase.files.randomBytes(random, sizeof random)) break;
        folder.append("KVB");
        appendHex(folder, random, kRandomNameBytes);
        if (phase.files.createPrivateFolder(folder.c_str(), step.ntPlatform)) return true;
    }
    folder.clear();
    return false;
}

// The installer fileName in a new folder of its own, in step.installer.
bool createRuntimeFile(RuntimePhase& phase, RuntimeStep& step, const char* fileName, OwnedFile& file) {
    if (!createRuntimeFolder(phase, step)) return false;
    step.installer.set(step.installerFolder.c_str());
    step.installer.append("\\");
    step.installer.append(fileName);
    file.reset(phase.files, phase.files.createNewFile(step.installer.c_str()));
    if (!file) removeRuntimeFolder(phase, step);
    return static_cast<bool>(file);
}

Next deleteRuntimeFile(RuntimePhase& phase, RuntimeStep& step) {
    phase.files.deleteFile(step.installer.c_str());
    removeRuntimeFolder(phase, step);
    return stop(phase);
}

// The held file must be the very file that was written or checked: read back
// through the lock, from its start, its SHA-256 must be digest.
// Out of line: inlined into its callers it costs the stub more than the call.
__attribute__((noinline)) bool holdsDigest(RuntimePhase& phase, FileLockHandle lock, const uint8_t* digest) {
    if (!lock || !digest) return false;
    FileHandle file = phase.files.lockedFile(lock);
    if (phase.files.seekFile(file, 0, SeekFrom::Start) != 0) return false;
    Sha256 sha;
    int32_t got;
    while ((got = phase.files.readFile(file, phase.streams.ioBuffer, kIoBufferSize)) > 0)
        sha.add(phase.streams.ioBuffer, static_cast<size_t>(got));
    uint8_t held[kSha256Size];
    sha.finish(held);
    return got == 0 && std::memcmp(held, digest, kSha256Size) == 0;
}

// Runtime streams are never scrambled; a failure ends the run with exit code
// 0. Our writing handle has to go before the child can start (the system
// refuses to run a file open for writing), so another process may change the
// file before the lock is taken: the lock must then hold exactly the bytes
// written, compared by digest, since whoever changes a file can make its
// CRC-32 come out the same.
Next extractRuntime(RuntimePhase& phase, RuntimeStep& step, const StreamEntry& stream, OwnedFile& file) {
    Sha256 written;
    if (extractIntoFile(phase.extractor, file, step.installer.c_str(), stream, false, kExitNormal,
                        &written) == Next::Stop) {
        removeRuntimeFolder(phase, step);
        return Next::Stop;
    }
    uint8_t digest[kSha256Size];
    written.finish(digest);
    step.installerLock.reset(phase.files, phase.files.lockFileAgainstChanges(step.installer.c_str()));
    if (holdsDigest(phase, step.installerLock.get(), digest)) return Next::Continue;
    step.installerLock.reset();
    char text[256];
    loadMessageText(*phase.run.settings, phase.ui, MessageId::CRCError, text, sizeof text);
    showInstallMessage(phase.messages, text);
    return deleteRuntimeFile(phase, step);
}

int32_t sizeOfFile(Files& files, const char* path) {
    OwnedFile file(files, files.openForReading(path));
    if (!file) return 0;
    int64_t size = files.seekFile(file.get(), 0, SeekFrom::End);
    if (size < 0) return 0;
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

int32_t callDownloadClient(RuntimePhase& phase, const net::DownloadRequest& request) {
    if (phase.downloadRuntime) return phase.downloadRuntime(phase, request);
    if (!phase.downloadClient) return -1;
    return net::download(*phase.downloadClient, request);
}

// The log gets the route as text: the run layer knows nothing of the client.
void logRuntimeDownload(RuntimePhase& phase, const RuntimeStep& step, int32_t status) {
    char route[net::kRedirectUrlSize + 128];
    if (phase.downloadClient) net::describeRoute(*phase.downloadClient, route, sizeof route);
    logDownload(phase.log, phase.downloadClient ? route : nullptr, step.url.c_str(), status,
                phase.progress.downloadDone, step.diagnostic.c_str());
}

Next reportDownloadFailure(RuntimePhase& phase, const RuntimeStep& step) {
    char internet[256];
    loadMessageText(*phase.run.settings, phase.ui, MessageId::Internet, internet, sizeof internet);
    FixedText<1024> text;
    text.set(internet);
    text.append(" ");
    text.append(step.diagnostic.c_str());
    showInstallMessage(phase.messages, text.c_str());
    return stop(phase);
}

// Downloaded code runs only with a trusted Authenticode signature, and with
// the pinned SHA-256 when the author pinned one (the signature says who made
// it, the pin which one it is). Both are read through the lock, which stays
// from the check until the file has run, so it cannot be swapped.
Next verifyDownload(RuntimePhase& phase, RuntimeStep& step, const InstallerSource& source) {
    const char* path = step.installer.c_str();
    OwnedFileLock& lock = step.installerLock;
    lock.reset(phase.files, phase.files.lockFileAgainstChanges(path));
    int32_t result = lock ? phase.system.verifyFileSignature(lock.get(), path) : -1;
    if (result == 0 && (!source.pinned || holdsDigest(phase, lock.get(), source.pin))) return Next::Continue;
    lock.reset();
    phase.files.deleteFile(path);
    removeRuntimeFolder(phase, step);
    char line[40];
    std::snprintf(line, sizeof line, result != 0 ? "Signature=0x%08X\r\n" : "Sha256=mismatch\r\n",
                  static_cast<unsigned>(result));
    step.diagnostic.append(line);
    logLine(phase.log, "Download refused: %s", line);
    return reportDownloadFailure(phase, step);
}

// step.url holds the installer's URL.
Next downloadInstaller(RuntimePhase& phase, RuntimeStep& step, const InstallerSource& source) {
    const int32_t size = source.downloadSize;
    ProgressWindow& progress = phase.progress;
    progress.downloadTotal = size;
    progress.downloadDone = 0;
    ensureProgressWindow(progress);
    WindowHandle window = progress.handle();
    if (window) phase.ui.startTimer(window, kProgressTimerId, kProgressTimerPeriod);
    showProgressText(progress, true);
    pumpMessages(progress);

    step.diagnostic.clear();
    net::DownloadRequest request;
    request.cancelFlag = &phase.run.cancelled;
    request.url = step.url.c_str();
    request.target = step.installer.c_str();
    // A quiet run has no progress window; the socket engine still needs a
    // window for its events, or it would wait for them forever.
    OwnedWindow eventWindow(phase.ui, window ? nullptr : phase.ui.createSocketEventWindow());
    request.notifyWindow = window ? window : eventWindow.get();
    request.progressCounter = &progress.downloadDone;
    request.expectedSize = size;
    request.progressUnits = size;
    request.diagnosticText = step.diagnostic.buffer();
    // No dialog of the internet library's either where nobody may be asked
    // (an unattended run), nor without the progress window to own it.
    request.quiet = phase.run.quiet || phase.run.unattended();
    int32_t status = callDownloadClient(phase, request);
    eventWindow.reset();
    showProgressText(progress, false);

    // The client adds all units when it ends well, whatever it received: the
    // file on disk tells what really arrived.
    if (phase.progress.downloadDone == phase.progress.downloadTotal) {
        phase.progress.downloadDone = 0;
        phase.progress.downloadDone = sizeOfFile(phase.files, step.installer.c_str());
    }
    logRuntimeDownload(phase, step, status);
    if (phase.run.cancelled || status < 0 || phase.progress.downloadDone < source.minimumSize) {
        phase.files.deleteFile(step.installer.c_str());
        removeRuntimeFolder(phase, step);
        if (phase.run.cancelled) return stop(phase);
        return reportDownloadFailure(phase, step);
    }
    return verifyDownload(phase, step, source);
}

}  // namespace

void removeRuntimeFolder(RuntimePhase& phase, RuntimeStep& step) {
    if (!step.installerFolder.empty()) phase.files.removeFolder(step.installerFolder.c_str());
    step.installerFolder.clear();
}

Next obtainInstaller(RuntimePhase& phase, RuntimeStep& step, const InstallerSource& source) {
    step.installerIsOurs = false;
    step.installerLock.reset();
    step.installerFolder.clear();
    if (source.programNamed) {
        step.installer.set(step.url.c_str());
        return Next::Continue;
    }
    OwnedFile file;
    if (!createRuntimeFile(phase, step, source.fileName, file)) {
        showInstallMessage(phase.messages, nullptr);
        return stop(phase);
    }
    step.installerIsOurs = true;
    if (!source.downloaded) return extractRuntime(phase, step, source.stream, file);
    file.reset();
    return downloadInstaller(phase, step, source);
}

Next obtainRuntimeInstaller(RuntimePhase& phase, RuntimeStep& step, RuntimeKind kind) {
    RuntimeOffer offer = phase.run.settings->runtime(kind);
    InstallerSource source;
    source.programNamed =
        phase.run.settings->runtimeLocation(kind, step.url.buffer(), step.url.capacity()) && !offer.downloaded;
    source.downloaded = offer.downloaded;
    source.stream = phase.streams.index.runtime(kind);
    source.downloadSize = offer.downloadSize;
    source.minimumSize = kMinimumDownloadSize;
    source.pinned = phase.run.settings->runtimePin(kind, source.pin);
    source.fileName = kRuntimeFileName;
    return obtainInstaller(phase, step, source);
}

}  // namespace vexa
