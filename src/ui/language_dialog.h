#pragma once
// The language dialog (dialog 111). The language step runs it through the
// seam with itself as the dialog's events; its procedure LanguageDlg
// forwards to them.

#include <cstdint>

#include "os/system.h"
#include "os/user_interface.h"
#include "run/progress_window.h"
#include "run/run_log.h"

namespace vexa {

enum LanguageControl : int {
    kLanguageList = 1008,     // unsorted list box: an entry's position is its index
    kLanguagePrompt = 1009,   // the explanatory text, replaced by a configured prompt
};

constexpr uint32_t kListDoubleClick = 2;   // LBN_DBLCLK, the notification code of a command

class LanguagePhase final : public DialogEvents {
public:
    LanguagePhase(Run& run, UserInterface& ui, System& system, ProgressWindow& progress, RunLog& log)
        : run(run), ui(ui), system(system), progress(progress), log(log) {}

    Run& run;
    UserInterface& ui;
    System& system;                 // the user's language
    ProgressWindow& progress;       // the dialogs' font
    RunLog& log;
    // The user's language was found as the dialog opened: it ended before
    // it was shown.
    bool endedUnseen = false;

    // WM_INITDIALOG: font, caption, prompt and list; ends the dialog at once
    // with result 1 when the user's language was found, else selects the
    // first entry.
    void opened(WindowHandle dialog) override;
    // WM_COMMAND with its whole wParam: follows the selection; OK, a
    // double-click on an entry, or Cancel ends the dialog.
    void command(WindowHandle dialog, uintptr_t command) override;
};

// Goes through the language list and sets languageIndex to the last entry
// that names the user's LANGID (unless the settings always ask). Adds every
// display name to the list box of dialog when dialog is not null. Returns
// true on a match.
bool loadLanguageList(LanguagePhase& phase, WindowHandle dialog);

// The language step right after the configuration: chooses silently, or runs
// the dialog, and sets languageIndex; sets cancelled on Cancel.
void chooseLanguage(LanguagePhase& phase);

}  // namespace vexa
