#pragma once
// The progress window's behaviour, called by its dialog procedure (ProgressDlg)
// and by the phases that show progress. EnsureProgressWindow, PumpMessages,
// CloseProgressUi, StartAnimation and ApplyDialogFont are declared
// with the other phases in launcher/phases.h.

#include <cstdint>

#include "launcher/phases.h"

namespace vexa {

constexpr uint32_t kProgressTimerId = 1234;
constexpr uint32_t kProgressTimerPeriod = 250;   // milliseconds

// --- what ProgressDlg forwards ---------------------------------------------
void OnProgressDialogInit(LaunchState& state, WindowHandle dialog);
void OnProgressCommand(LaunchState& state, int commandId);
void OnProgressTimer(LaunchState& state, WindowHandle window, uintptr_t timerId);

// -(points * pixelsPerInch / 72), rounded as MulDiv rounds; bit 7 of
// charSize is a flag, not part of the size.
int DialogFontHeight(uint8_t charSize, int pixelsPerInch);

}  // namespace vexa
