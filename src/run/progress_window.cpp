// The modeless progress window: created on first use unless quiet, pumped
// between units of work, and torn down with its animation before msiexec runs.

#include "run/progress_window.h"

#include "run/progress_position.h"

namespace vexa {

namespace {

constexpr size_t kProgressTextCapacity = 520;

// A payload carries no progress text; only a side configuration may set one.
void ApplyProgressText(ProgressWindow& progress, WindowHandle window) {
    FixedText<kProgressTextCapacity> text;
    progress.run.settings->text(SettingText::ProgressText, text.buffer(), text.capacity());
    if (!text.empty()) progress.ui.setControlText(window, kProgressText, text.c_str());
}

}  // namespace

void EnsureProgressWindow(ProgressWindow& progress) {
    if (progress.run.quiet || progress.window) return;
    // A failed creation leaves the handle null, so the next block tries again.
    progress.window.reset(progress.ui, progress.ui.createProgressWindow(progress));
    WindowHandle window = progress.handle();
    if (!window) return;
    progress.ui.setWindowText(window, progress.run.ProductName());
    ApplyProgressText(progress, window);
}

void PumpMessages(ProgressWindow& progress) {
    // Once a restart is under way no handler of ours may run again.
    while (!progress.run.rebootStarted && progress.ui.dispatchOneMessage()) {
    }
}

void CloseProgressUi(ProgressWindow& progress) {
    if (progress.window) {
        progress.window.reset();
        PumpMessages(progress);
    }
    progress.videoLibrary.reset();
    if (!progress.clipFile.empty()) {
        progress.files.deleteFile(progress.clipFile.c_str());
        progress.clipFile.clear();
    }
}

void ProgressWindow::opened(WindowHandle dialog) { ApplyDialogFont(*this, dialog); }

void ProgressWindow::command(WindowHandle, uintptr_t command) {
    // The window stays open: the phase that polls the flag ends the run.
    if ((command & 0xFFFF) == kProgressCancelButton) run.cancelled = true;
}

void ProgressWindow::timer(WindowHandle window, uintptr_t timerId) {
    if (timerId != kProgressTimerId || downloadTotal < 10) return;
    ui.setProgressPosition(window, ProgressPosition(downloadDone, downloadTotal));
}

}  // namespace vexa
