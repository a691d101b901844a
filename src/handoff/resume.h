#pragma once
// Resuming the installation after a restart that a runtime installer asked for.

#include <cstddef>

#include "handoff/handoff_phase.h"

namespace vexa {

constexpr char kResumeValueName[] = "VexaStubReboot";
constexpr char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunOnceEntriesKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\RunOnceEntries";
constexpr size_t kPackedCodeLength = 32;
// What Windows runs from a Run or RunOnce value: at most 260 characters,
// the NUL counted.
constexpr size_t kResumeCommandLimit = 260;
// Appended to the Reboot question when no resume command fits.
constexpr char kRunSetupAgainText[] = "\n\nThis time the installation cannot restart by itself: run setup again after the reboot.";

// The 32-character form in which Windows Installer names a product in the
// registry. False (and an empty buffer) unless productCode is a braced GUID
// of 38 characters; buffer needs at least 33 bytes.
bool packProductCode(const char* productCode, char* buffer, size_t capacity);
// Writes command under the current user's RunOnce key, unless Windows
// Installer holds its own resume entry for the product.
void registerResumeCommand(HandoffPhase& phase, const char* productCode, const char* command);
// The restart path: registers installerCommandLine (with the short forms
// of its paths when the whole one is too long for RunOnce) to run at the
// next logon and asks Windows to restart. When no form fits, nothing is
// registered and the Reboot question, with a sentence that setup must be
// run again after the restart, decides whether to restart.
void restartAndResume(HandoffPhase& phase);
// The restart a prerequisite asked for: a person is asked (the Reboot
// text), /norestart leaves it to the caller, /quiet restarts. runAgain (the
// prerequisite is there only after the restart): setup.exe is registered
// first to run again after it, with this run's switches and msiexec
// arguments; else the product was installed and nothing resumes.
void restartForPrerequisites(HandoffPhase& phase, bool runAgain);
// Removes the resume values that an earlier run left under the Run and
// RunOnce keys.
void removeResumeValue(HandoffPhase& phase);

}  // namespace vexa
