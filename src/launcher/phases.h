#pragma once
// The operations that the launch sequence calls, in the order of a run. Each
// phase returns Next::Stop after setting state.exitCode when it ends the run.

#include <cstddef>
#include <cstdint>

#include "format/number_text.h"
#include "launcher/launch_state.h"

namespace vexa {

// --- launcher/ ---------------------------------------------------------------
// The whole run; returns the exit code for the process.
int RunLauncher(LaunchState& state);
// A box captioned "Install" with text, or "Corrupt installation detected.".
void ShowInstallMessage(LaunchState& state, const char* text);
// A new empty "KVB" file in the temporary folder; false when none could be made.
bool MakeTempFileName(LaunchState& state, char* buffer, size_t capacity);
// Creates every folder named by a prefix of path that ends before a backslash.
void CreateFoldersOnPath(Os& os, const char* path);
// Frees what a normal end releases (progress window, CRC table, self file, font).
void FinalCleanup(LaunchState& state);

// --- payload/ ----------------------------------------------------------------
enum class MessageId { AdminError, ExistError, SpaceError, CRCError, Reboot, Internet, MinVerMessage };
// Fills buffer (capacity at least 256) with the configured text or the
// string-table fallback.
void MessageText(LaunchState& state, MessageId id, char* buffer, size_t capacity);
// Sets state.quiet when text holds the quiet switch outside double quotes.
void DetectQuietSwitch(LaunchState& state, const char* text);
// Side-configuration reader; Stop (exit 0) when ProductCode or ProductVersion is empty.
Next ReadSideConfiguration(LaunchState& state);
// Copies one DataStream (trailer included in size) from the self file into
// destination. 0: copied and checked, or stopped by Cancel; 1: short write or
// CRC mismatch (crcFailed tells which).
int ExtractStream(LaunchState& state, FileHandle destination, int32_t size, bool descramble);
// ExtractStream into file (open for writing at path), then closes it. A failed
// copy deletes the file and shows CRCError or SpaceError; Cancel deletes it
// silently. Both end the run with failureExitCode.
Next ExtractIntoFile(LaunchState& state, FileHandle file, const char* path, int32_t size, bool descramble,
                     int failureExitCode);
void BuildCrcTable(LaunchState& state);
void FreeCrcTable(LaunchState& state);

// --- ui/ -----------------------------------------------------------------------
void EnsureProgressWindow(LaunchState& state);
void PumpMessages(LaunchState& state);
void CloseProgressUi(LaunchState& state);
// Opens and plays the animation clip in the progress window's animation control.
void StartAnimation(LaunchState& state);
// Creates the dialog font on first use and sets it on every control of dialog.
void ApplyDialogFont(LaunchState& state, WindowHandle dialog);

// --- language and password (payload/, ui/) --------------------------------------
// The language step right after the configuration: consumes the payload's
// language list (dialog or skip) and sets languageIndex; sets cancelled on Cancel.
void ChooseLanguage(LaunchState& state);
// Phase 5: asks for the password of a locked payload; Stop with exit 1 on Cancel.
Next RunPasswordPhase(LaunchState& state);

// --- prereq/ ---------------------------------------------------------------------
// Phases 3 and 4: detection, environment clean-up, decision, administrator
// check, and the runtime installation or the skip of both runtime streams.
Next EnsureRuntime(LaunchState& state);

// --- handoff/ --------------------------------------------------------------------
void RemoveResumeValue(LaunchState& state);
Next RemovePreviousVersion(LaunchState& state);
Next PlacePackage(LaunchState& state);
Next PlaceTransform(LaunchState& state);
void ComposeInstallerCommandLine(LaunchState& state);
// Runs msiexec and waits, or registers the resume command and restarts.
void LaunchInstaller(LaunchState& state);
// The restart path (resume.cpp): registers installerCommandLine to run at the
// next logon and asks Windows to restart.
void RestartAndResume(LaunchState& state);
uint32_t RunAndWait(LaunchState& state, const char* program, const char* parameters);

}  // namespace vexa
