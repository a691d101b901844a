#pragma once
// The installation password of a locked payload (dialog 109). The typed text
// is upper-cased and scrambled from the seed like the stored password and
// compared in that form; the generator then runs on to descramble the package
// stream and the chosen transform. The typed text is wiped as soon as it has
// been compared, and it is never logged or shown.

#include <cstdint>

#include "run/launch_state.h"

namespace vexa {

enum PasswordControl : int { kPasswordEdit = 1005 };

// WM_INITDIALOG of dialog 109.
void InitPasswordDialog(LaunchState& state, WindowHandle dialog);
// WM_COMMAND with its whole wParam: OK (1) and Cancel (2) take the typed text
// into passwordText and end the dialog with that result. True when handled.
bool PasswordDialogCommand(LaunchState& state, WindowHandle dialog, uintptr_t command);

// True when passwordText is the stored password. A text of the wrong length
// is refused without using the generator; otherwise scrambleState is set to
// the seed and left where the password took it.
bool TypedPasswordMatches(LaunchState& state);

// Overwrites passwordText so the typed password does not outlive its check.
void WipeTypedPassword(LaunchState& state);

// Asks for the password of a locked payload until it matches; Stop with
// exit code 1 on Cancel.
Next RunPasswordPhase(LaunchState& state);

}  // namespace vexa
