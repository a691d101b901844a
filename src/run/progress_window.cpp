// The modeless progress window: created on first use unless quiet, pumped
// between units of work, and torn down with its animation before msiexec runs.

#include "run/progress_window.h"

#include "run/messages.h"
#include "run/progress_position.h"

namespace vexa {

bool ShowLauncherText(UserInterface& ui, const Run& run, WindowHandle window, int control, LauncherText which) {
    const char* text = run.settings->launcherText(which, run.languageIndex);
    if (!text) return false;
    if (control == 0) ui.setWindowText(window, text);
    else ui.setControlText(window, control, text);
    return true;
}

void ShowProgressText(ProgressWindow& progress, bool downloading) {
    WindowHandle window = progress.handle();
    if (!window) return;
    if (downloading) {
        progress.downloadTextShown =
            ShowLauncherText(progress.ui, progress.run, window, kProgressText, LauncherText::DownloadText);
    } else if (progress.downloadTextShown) {
        progress.downloadTextShown = false;
        if (!ShowLauncherText(progress.ui, progress.run, window, kProgressText, LauncherText::ProgressText))
            progress.ui.setControlText(window, kProgressText, progress.templateText.c_str());
    }
}

void ShowPrerequisiteText(ProgressWindow& progress, const char* name) {
    WindowHandle window = progress.handle();
    if (!window) return;
    const char* configured = progress.run.settings->launcherText(LauncherText::PrerequisiteText, progress.run.languageIndex);
    char text[kMaxLauncherTextLength + 128];
    FailureText(configured ? configured : "Installing [Name]...", name, 0, text, sizeof text);
    progress.ui.setControlText(window, kProgressText, text);
    progress.downloadTextShown = true;   // so that the progress text comes back
}

void EnsureProgressWindow(ProgressWindow& progress) {
    if (progress.run.quiet || progress.window) return;
    // A failed creation leaves the handle null, so the next block tries again.
    progress.window.reset(progress.ui, progress.ui.createProgressWindow(progress));
    WindowHandle window = progress.handle();
    if (!window) return;
    if (!ShowLauncherText(progress.ui, progress.run, window, 0, LauncherText::InitCaption))
        progress.ui.setWindowText(window, progress.run.ProductName());
    progress.ui.controlText(window, kProgressText, progress.templateText.buffer(), progress.templateText.capacity());
    ShowLauncherText(progress.ui, progress.run, window, kProgressText, LauncherText::ProgressText);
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
