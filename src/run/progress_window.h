#pragma once
// The modeless progress window and what every dialog shares: created on
// first use unless quiet, pumped between units of work, torn down with its
// animation before msiexec runs. Its dialog procedure (ProgressDlg) forwards
// the window's events to this record, which it got as the creation
// parameter.

#include <cstdint>

#include "base/fixed_text.h"
#include "os/files.h"
#include "os/owned.h"
#include "os/user_interface.h"
#include "run/run.h"
#include "run/run_log.h"

namespace vexa {

constexpr uint32_t kProgressTimerId = 1234;
constexpr uint32_t kProgressTimerPeriod = 250;   // milliseconds

class ProgressWindow final : public DialogEvents {
public:
    ProgressWindow(UserInterface& ui, Files& files, Run& run, RunLog& log)
        : ui(ui), files(files), run(run), log(log) {}

    UserInterface& ui;
    Files& files;                         // the clip's temporary file
    Run& run;
    RunLog& log;                          // a text that does not fit

    OwnedWindow window;
    // The one font of the launcher's dialogs, made by whichever opens first.
    OwnedFont font;
    // The control plays clips from files only: ours, written to a temporary file.
    FixedText<260> clipFile;
    OwnedVideoLibrary videoLibrary;
    // A download's units, read by the window's timer.
    int32_t downloadTotal = 0;
    int32_t downloadDone = 0;
    // The template's text, shown again after a download text.
    FixedText<128> templateText;
    bool downloadTextShown = false;

    WindowHandle handle() const { return window.get(); }

    // --- what ProgressDlg forwards ---------------------------------------------
    void opened(WindowHandle dialog) override;
    void command(WindowHandle dialog, uintptr_t command) override;
    void timer(WindowHandle dialog, uintptr_t timerId) override;
};

void ensureProgressWindow(ProgressWindow& progress);
// The configured download text while a runtime downloads (none: the window
// keeps its text), and the progress text again after it.
void showProgressText(ProgressWindow& progress, bool downloading);
// The text while a prerequisite installs (VexaInitPrerequisiteText, else
// "Installing [Name]..."), its name in place of [Name]; showProgressText
// with false puts the progress text back.
void showPrerequisiteText(ProgressWindow& progress, const char* name);
// The configured text of the run's language on a control of window (control
// 0: the window's caption), which then grows to fit a static's text; false,
// and nothing changed, when none is given.
bool showLauncherText(ProgressWindow& progress, WindowHandle window, int control, LauncherText which);
// The window's configured caption, else the product's name.
void showCaption(ProgressWindow& progress, WindowHandle window, LauncherText which);
void pumpMessages(ProgressWindow& progress);
// Frees the window, the video library and the clip file.
void closeProgressUi(ProgressWindow& progress);
// Opens and plays the animation clip in the progress window's animation control.
void startAnimation(ProgressWindow& progress);
// Creates the dialog font on first use and sets it on every control of dialog.
void applyDialogFont(ProgressWindow& progress, WindowHandle dialog);

// A setup that names neither a face (CharFont is the built-in default) nor a
// character set gets the system's message font on Windows NT.
bool usesMessageFont(const char* faceName, uint8_t charSet);

// -(points * pixelsPerInch / 72), rounded as MulDiv rounds; bit 7 of
// charSize is a flag, not part of the size.
int dialogFontHeight(uint8_t charSize, int pixelsPerInch);

}  // namespace vexa
