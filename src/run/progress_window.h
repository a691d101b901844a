#pragma once
// The modeless progress window and what every dialog shares: created on
// first use unless quiet, pumped between units of work, torn down with its
// animation before msiexec runs. Its dialog procedure (ProgressDlg) forwards
// to the On... functions.

#include <cstdint>

#include "run/launch_state.h"

namespace vexa {

constexpr uint32_t kProgressTimerId = 1234;
constexpr uint32_t kProgressTimerPeriod = 250;   // milliseconds

void EnsureProgressWindow(LaunchState& state);
void PumpMessages(LaunchState& state);
// Frees the window, the video library and the clip file.
void CloseProgressUi(LaunchState& state);
// Opens and plays the animation clip in the progress window's animation control.
void StartAnimation(LaunchState& state);
// Creates the dialog font on first use and sets it on every control of dialog.
void ApplyDialogFont(LaunchState& state, WindowHandle dialog);

// --- what ProgressDlg forwards ---------------------------------------------
void OnProgressDialogInit(LaunchState& state, WindowHandle dialog);
void OnProgressCommand(LaunchState& state, int commandId);
void OnProgressTimer(LaunchState& state, WindowHandle window, uintptr_t timerId);

// -(points * pixelsPerInch / 72), rounded as MulDiv rounds; bit 7 of
// charSize is a flag, not part of the size.
int DialogFontHeight(uint8_t charSize, int pixelsPerInch);

}  // namespace vexa
