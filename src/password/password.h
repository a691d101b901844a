#pragma once
// The installation password of a locked payload (dialog 109). The typed text
// is upper-cased and scrambled from the seed like the stored password and
// compared in that form; the generator then runs on to descramble the package
// stream and the chosen transform. The typed text is wiped as soon as it has
// been compared, and it is never logged or shown.

#include <cstdint>

#include "os/user_interface.h"
#include "run/payload_streams.h"
#include "run/progress_window.h"
#include "run/run_log.h"

namespace vexa {

enum PasswordControl : int {
    kPasswordEdit = 1005,
    kPasswordPrompt = 1009,
    kPasswordNotice = 1010,   // hidden until a password was wrong; then in the prompt's place
    kPasswordLabel = 1011,    // "Password:"
};

// The password step and its dialog's events: the only holder of the typed
// text, which lives here just from the dialog's OK or Cancel to its check.
class PasswordPrompt final : public DialogEvents {
public:
    PasswordPrompt(Run& run, UserInterface& ui, ProgressWindow& progress, PayloadStreams& streams, RunLog& log)
        : run(run), ui(ui), progress(progress), streams(streams), log(log) {}

    Run& run;
    UserInterface& ui;
    ProgressWindow& progress;       // the dialogs' font
    PayloadStreams& streams;        // the scramble generator and the CRC tables
    RunLog& log;                    // each try's outcome, never its text
    char typedText[256] = {};
    bool refused = false;           // a password was wrong: the dialog shows the notice

    // WM_INITDIALOG of dialog 109.
    void opened(WindowHandle dialog) override;
    // passwordDialogCommand.
    void command(WindowHandle dialog, uintptr_t command) override;
};

// WM_COMMAND with its whole wParam: OK (1) and Cancel (2) take the typed text
// into typedText and end the dialog with that result. True when handled.
bool passwordDialogCommand(PasswordPrompt& prompt, WindowHandle dialog, uintptr_t command);

// True when typedText is the stored password. A text of the wrong length
// is refused without using the generator; otherwise scrambleState is set to
// the seed and left where the password took it.
bool typedPasswordMatches(PasswordPrompt& prompt);

// Overwrites typedText so the typed password does not outlive its check.
void wipeTypedPassword(PasswordPrompt& prompt);

// Asks for the password of a locked payload until it matches; Stop with
// exit code 1 on Cancel.
Next runPasswordPhase(PasswordPrompt& prompt);

}  // namespace vexa
