#include "password/password.h"

#include <cstring>

#include "base/fixed_text.h"
#include "format/scramble.h"
#include "run/progress_window.h"
#include "run/run_log.h"
#include "run/stream_extraction.h"

namespace vexa {

void InitPasswordDialog(LaunchState& state, WindowHandle dialog) { ApplyDialogFont(state, dialog); }

bool PasswordDialogCommand(LaunchState& state, WindowHandle dialog, uintptr_t command) {
    if (command != kAnswerOk && command != kAnswerCancel) return false;
    // Taken for Cancel too, so that the wipe after the dialog covers every path.
    state.os->controlText(dialog, kPasswordEdit, state.passwordText, sizeof state.passwordText);
    // The edit control keeps its own copy of the text: wiped too.
    state.os->setControlText(dialog, kPasswordEdit, "");
    state.os->endDialog(dialog, static_cast<intptr_t>(command));
    return true;
}

bool TypedPasswordMatches(LaunchState& state) {
    const int32_t length = state.settings->storedPasswordLength();
    const char* stored = state.settings->storedPassword();
    if (length <= 0 || strnlen(state.passwordText, sizeof state.passwordText) != static_cast<size_t>(length))
        return false;
    state.scrambleState = kScrambleSeed;
    ScramblePassword(state.scrambleState, state.passwordText, length);
    // Every byte is compared, so the time taken does not tell how much matched.
    uint8_t difference = 0;
    for (int32_t i = 0; i < length; ++i)
        difference |= static_cast<uint8_t>(state.passwordText[i] ^ stored[i]);
    return difference == 0;
}

namespace {

// Through a volatile pointer, so the compiler cannot drop the stores as dead.
void Wipe(volatile char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) text[i] = '\0';
}

// The password of /password=, checked as a typed one; neither copy stays.
bool GivenPasswordMatches(LaunchState& state) {
    copyText(state.passwordText, sizeof state.passwordText, state.deployment.password);
    Wipe(state.deployment.password, sizeof state.deployment.password);
    bool matched = TypedPasswordMatches(state);
    WipeTypedPassword(state);
    LogLine(state, "Password: given on the command line, %s", matched ? "accepted" : "refused");
    return matched;
}

}  // namespace

void WipeTypedPassword(LaunchState& state) { Wipe(state.passwordText, sizeof state.passwordText); }

Next RunPasswordPhase(LaunchState& state) {
    if (state.deployment.hasPassword && GivenPasswordMatches(state)) return Next::Continue;
    if (state.unattended()) {
        state.endCause = "no valid password was given";
        FreeCrcTable(state);
        state.exitCode = kExitFailed;
        return Next::Stop;
    }
    for (;;) {
        intptr_t result = state.os->runModalDialog(kPasswordDialog);
        // A dialog that cannot be created can never unlock the payload; it
        // ends the run like Cancel instead of asking forever.
        if (result == kAnswerCancel || result == -1) {
            state.cancelled = 1;
            WipeTypedPassword(state);
            if (state.dialogFont) state.os->deleteFont(state.dialogFont);
            state.dialogFont = nullptr;
            FreeCrcTable(state);
            state.exitCode = kExitFailed;
            return Next::Stop;
        }
        bool matched = TypedPasswordMatches(state);
        WipeTypedPassword(state);
        if (matched) return Next::Continue;
    }
}

}  // namespace vexa
