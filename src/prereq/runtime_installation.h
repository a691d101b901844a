#pragma once
// Installing a missing runtime: the pass loop, where each installer comes
// from, the switches it runs with and what its exit code means.

#include <cstdint>

#include "prereq/runtime_phase.h"

namespace vexa {

constexpr uint32_t kExitUnsupportedPackage = 1633;     // the .NET installer: run once more with "/q:a"
constexpr uint32_t kExitNeedsServicePack = 0x800401FA;  // answered with MinVerMessage
constexpr int32_t kMinimumDownloadSize = 1000000;

// The pass loop: every failure, refusal and cancellation ends the run (Stop).
Next installRuntimes(RuntimePhase& phase, RuntimeStep& step);
// Where one installer comes from. programNamed: step.url holds the
// program's path; downloaded: step.url holds its URL.
struct InstallerSource {
    bool programNamed = false;
    bool downloaded = false;
    StreamEntry stream{};          // else: the payload's stream
    int32_t downloadSize = 0;
    int32_t minimumSize = 0;       // a shorter download failed
    bool pinned = false;           // the download must have the SHA-256 pin (null: none matches)
    const uint8_t* pin = nullptr;
    const char* fileName = "";     // its name in its private folder
};
// Puts the installer's path into step.installer: extracted from the
// payload or downloaded (its signature and pin verified) into a private
// folder of its own, or the program named. Stop after the matching message
// on failure.
Next obtainInstaller(RuntimePhase& phase, RuntimeStep& step, const InstallerSource& source);
// Puts the installer's path into step.installer: extracted from the payload
// into a new file of ours, downloaded (and its signature verified), or named
// by the side configuration file. Stop after the matching message on failure.
Next obtainRuntimeInstaller(RuntimePhase& phase, RuntimeStep& step, RuntimeKind kind);
// Ends the hold on the pass's installer and deletes what we put on disk
// (never a program the side file names).
void releaseInstallerFile(RuntimePhase& phase, RuntimeStep& step);
// Sets the switches and customSwitches of step for the pass.
void selectRuntimeSwitches(RuntimePhase& phase, RuntimeStep& step, int runtimePass);
// WININIT.INI's last-write time on Windows 9x, where installers schedule the
// files they replace at the next start; 0 on Windows NT.
uint32_t readWininitStamp(RuntimePhase& phase);

}  // namespace vexa
