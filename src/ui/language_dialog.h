#pragma once
// The language dialog (dialog 111). Its procedure LanguageDlg forwards to
// these functions; the language step runs it through the seam.

#include <cstdint>

#include "run/launch_state.h"

namespace vexa {

enum LanguageControl : int {
    kLanguageList = 1008,     // unsorted list box: an entry's position is its index
    kLanguagePrompt = 1009,   // the explanatory text, replaced by a configured prompt
};

constexpr uint32_t kListDoubleClick = 2;   // LBN_DBLCLK, the notification code of a command

// Goes through the language list and sets languageIndex to the last entry
// that names the user's LANGID (unless the settings always ask). Adds every
// display name to the list box of dialog when dialog is not null. Returns
// true on a match.
bool LoadLanguageList(LaunchState& state, WindowHandle dialog);

// WM_INITDIALOG: font, caption, prompt and list; ends the dialog at once with
// result 1 when the user's language was found, else selects the first entry.
void InitLanguageDialog(LaunchState& state, WindowHandle dialog);

// WM_COMMAND with its whole wParam: follows the selection; OK, a
// double-click on an entry, or Cancel ends the dialog.
void LanguageDialogCommand(LaunchState& state, WindowHandle dialog, uintptr_t command);

// The language step right after the configuration: chooses silently, or runs
// the dialog, and sets languageIndex; sets cancelled on Cancel.
void ChooseLanguage(LaunchState& state);

}  // namespace vexa
