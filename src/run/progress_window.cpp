// The modeless progress window: created on first use unless quiet, pumped
// between units of work, and torn down with its animation before msiexec runs.

#include "run/progress_window.h"

#include "base/fixed_text.h"
#include "run/progress_position.h"

namespace vexa {

namespace {

constexpr size_t kProgressTextCapacity = 520;

// A payload carries no progress text; only a side configuration may set one.
void ApplyProgressText(LaunchState& state, WindowHandle window) {
    FixedText<kProgressTextCapacity> text;
    state.settings->text(SettingText::ProgressText, text.buffer(), text.capacity());
    if (!text.empty()) state.os->setControlText(window, kProgressText, text.c_str());
}

}  // namespace

void EnsureProgressWindow(LaunchState& state) {
    if (state.quiet || state.progressWindow) return;
    // A failed creation leaves the handle null, so the next block tries again.
    WindowHandle window = state.os->createProgressWindow();
    state.progressWindow = window;
    if (!window) return;
    state.os->setWindowText(window, state.ProductName());
    ApplyProgressText(state, window);
}

void PumpMessages(LaunchState& state) {
    // Once a restart is under way no handler of ours may run again.
    while (!state.rebootStarted && state.os->dispatchOneMessage()) {
    }
}

void CloseProgressUi(LaunchState& state) {
    Os& os = *state.os;
    if (state.progressWindow) {
        os.destroyWindow(state.progressWindow);
        state.progressWindow = nullptr;
        PumpMessages(state);
    }
    if (state.videoLibrary) {
        os.closeVideoLibrary(state.videoLibrary);
        state.videoLibrary = nullptr;
    }
    if (!state.animationFile.empty()) {
        os.deleteFile(state.animationFile.c_str());
        state.animationFile.clear();
    }
}

void OnProgressDialogInit(LaunchState& state, WindowHandle dialog) { ApplyDialogFont(state, dialog); }

void OnProgressCommand(LaunchState& state, int commandId) {
    // The window stays open: the phase that polls the flag ends the run.
    if (commandId == kProgressCancelButton) state.cancelled = true;
}

void OnProgressTimer(LaunchState& state, WindowHandle window, uintptr_t timerId) {
    if (timerId != kProgressTimerId || state.downloadTotal < 10) return;
    state.os->setProgressPosition(window, ProgressPosition(state.downloadDone, state.downloadTotal));
}

}  // namespace vexa
