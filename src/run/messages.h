#pragma once
// The texts that the launcher shows: configured message texts with their
// string-table fallback, the "Install" box, and every other box.

#include <cstddef>
#include <cstdint>

#include "os/user_interface.h"
#include "payload/message_texts.h"
#include "run/run.h"
#include "run/run_log.h"

namespace vexa {

// What every box and its log line use: the user interface that shows it,
// the log that records it, and the run that says whether anyone may be
// asked and keeps the last message as the run's cause. Launch holds the one
// record; the phases and services that show boxes hold a reference to it.
struct Messages {
    UserInterface& ui;
    RunLog& log;
    Run& run;
};

// Fills buffer (capacity at least 256) with the configured text or the
// string-table fallback.
void MessageText(Settings& settings, UserInterface& ui, MessageId id, char* buffer, size_t capacity);
// The failed installer's box when none is configured: the runtime's and a
// prerequisite's, one copy in the stub.
inline constexpr char kInstallerFailureText[] = VEXA_TEXT_PREREQUISITE_ERROR;
// The failure text: pattern with "[Name]" replaced by name and "[Code]" by
// code in decimal, cut at capacity.
void failureText(const char* pattern, const char* name, uint32_t code, char* buffer, size_t capacity);
// A box captioned "Install" with text, or "Corrupt installation detected.".
void showInstallMessage(Messages& messages, const char* text);
// A message box for a person, its text and the answer logged. An
// unattended run shows nothing: the text goes to the log, and the answer is
// unattendedAnswer (for a box with OK only, kAnswerOk).
int askUser(Messages& messages, const char* text, const char* caption, uint32_t style,
            int unattendedAnswer = kAnswerOk);

}  // namespace vexa
