// The modeless progress window: created on first use unless quiet, pumped
// between units of work, and torn down with its animation before msiexec runs.

#include "run/progress_window.h"

#include "run/messages.h"
#include "run/progress_position.h"
#include "run/text_fit.h"

namespace vexa {

namespace {

// The texts of the statics that wrap their words; captions, buttons and the
// password's label keep the template's size.
bool growsToFit(LauncherText which) {
    return which == LauncherText::ProgressText || which == LauncherText::DownloadText ||
           which == LauncherText::PasswordPrompt || which == LauncherText::PasswordNotice;
}

}  // namespace

bool showLauncherText(ProgressWindow& progress, WindowHandle window, int control, LauncherText which) {
    Settings& settings = *progress.run.settings;
    const int32_t language = progress.run.languageIndex;
    const char* text = settings.launcherText(which, language);
    if (!text) return false;
    const uint32_t codePage = settings.launcherTextCodePage(which, language);
    if (control == 0) {
        progress.ui.setWindowText(window, text, codePage);
        return true;
    }
    progress.ui.setControlText(window, control, text, codePage);
    if (growsToFit(which)) fitControlText(progress.ui, progress.log, window, control);
    return true;
}

void showCaption(ProgressWindow& progress, WindowHandle window, LauncherText which) {
    if (!showLauncherText(progress, window, 0, which))
        progress.ui.setWindowText(window, progress.run.ProductName(), progress.run.settings->setupCodePage());
}

void showProgressText(ProgressWindow& progress, bool downloading) {
    WindowHandle window = progress.handle();
    if (!window) return;
    if (downloading) {
        progress.downloadTextShown =
            showLauncherText(progress, window, kProgressText, LauncherText::DownloadText);
    } else if (progress.downloadTextShown) {
        progress.downloadTextShown = false;
        if (!showLauncherText(progress, window, kProgressText, LauncherText::ProgressText))
            progress.ui.setControlText(window, kProgressText, progress.templateText.c_str(), kUserCodePage);
    }
}

void showPrerequisiteText(ProgressWindow& progress, const char* name) {
    WindowHandle window = progress.handle();
    if (!window) return;
    Settings& settings = *progress.run.settings;
    const char* configured = settings.launcherText(LauncherText::PrerequisiteText, progress.run.languageIndex);
    char text[kMaxLauncherTextLength + 128];
    failureText(configured ? configured : "Installing [Name]...", name, 0, text, sizeof text);
    // The name is in the setup's code page, as the default text around it.
    progress.ui.setControlText(window, kProgressText, text,
                               configured ? settings.launcherTextCodePage(LauncherText::PrerequisiteText,
                                                                          progress.run.languageIndex)
                                          : settings.setupCodePage());
    progress.downloadTextShown = true;   // so that the progress text comes back
}

void ensureProgressWindow(ProgressWindow& progress) {
    if (progress.run.quiet || progress.window) return;
    // A failed creation leaves the handle null, so the next block tries again.
    progress.window.reset(progress.ui, progress.ui.createProgressWindow(progress));
    WindowHandle window = progress.handle();
    if (!window) return;
    showCaption(progress, window, LauncherText::InitCaption);
    progress.ui.controlText(window, kProgressText, progress.templateText.buffer(), progress.templateText.capacity(),
                            kUserCodePage);
    showLauncherText(progress, window, kProgressText, LauncherText::ProgressText);
    showLauncherText(progress, window, kProgressCancelButton, LauncherText::InitCancel);
}

void pumpMessages(ProgressWindow& progress) {
    // Once a restart is under way no handler of ours may run again.
    while (!progress.run.rebootStarted && progress.ui.dispatchOneMessage()) {
    }
}

void closeProgressUi(ProgressWindow& progress) {
    if (progress.window) {
        progress.window.reset();
        pumpMessages(progress);
    }
    progress.videoLibrary.reset();
    if (!progress.clipFile.empty()) {
        progress.files.deleteFile(progress.clipFile.c_str());
        progress.clipFile.clear();
    }
}

void ProgressWindow::opened(WindowHandle dialog) { applyDialogFont(*this, dialog); }

void ProgressWindow::command(WindowHandle, uintptr_t command) {
    // The window stays open: the phase that polls the flag ends the run.
    if ((command & 0xFFFF) == kProgressCancelButton) run.cancelled = true;
}

void ProgressWindow::timer(WindowHandle window, uintptr_t timerId) {
    if (timerId != kProgressTimerId || downloadTotal < 10) return;
    ui.setProgressPosition(window, progressPosition(downloadDone, downloadTotal));
}

}  // namespace vexa
