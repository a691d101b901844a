#include "cli/interrupt_cleanup.h"

#include <atomic>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "file_io.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

// Plain fixed buffers: the signal handler may read them at any moment and
// must not allocate.
constexpr int kSlots = 4;
constexpr size_t kPathBytes = 4096;
char temporaryPaths[kSlots][kPathBytes];
std::atomic<bool> slotInUse[kSlots];

#ifdef _WIN32
std::atomic<bool> stopRequested{false};
std::atomic<int> filesOpen{0};

BOOL WINAPI onConsoleEvent(DWORD event) {
    (void)event;
    if (filesOpen.load() == 0) return FALSE;   // nothing to remove: the default handler ends the program
    stopRequested = true;
    // After a closed console Windows ends the process when this returns:
    // give the writer a few seconds to unwind first.
    for (int i = 0; i < 100 && filesOpen.load() > 0; ++i) Sleep(50);
    return TRUE;
}
#else
void onSignal(int signal) {
    for (int i = 0; i < kSlots; ++i)
        if (slotInUse[i].load()) ::unlink(temporaryPaths[i]);
    ::_exit(128 + signal);
}
#endif

}  // namespace

void removeTemporaryFilesOnInterrupt() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
#endif
    watchOutputs({rememberTemporary, forgetTemporary, stopWhenInterrupted});
}

int rememberTemporary(const std::filesystem::path& file) {
    const std::string text = utf8Of(file);
    if (text.size() >= kPathBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (slotInUse[i].load()) continue;
        std::memcpy(temporaryPaths[i], text.c_str(), text.size() + 1);
        slotInUse[i] = true;
#ifdef _WIN32
        ++filesOpen;
#endif
        return i;
    }
    return -1;
}

void forgetTemporary(int slot) {
    if (slot < 0 || slot >= kSlots || !slotInUse[slot].load()) return;
    slotInUse[slot] = false;
#ifdef _WIN32
    --filesOpen;
#endif
}

void stopWhenInterrupted() {
#ifdef _WIN32
    if (stopRequested.load()) throw Interrupted();
#endif
}

}  // namespace vexapack
