#include "password/password.h"

#include <cstring>

#include "base/fixed_text.h"
#include "format/scramble.h"
#include "run/stream_extraction.h"

namespace vexa {

bool passwordDialogCommand(PasswordPrompt& prompt, WindowHandle dialog, uintptr_t command) {
    if (command != kAnswerOk && command != kAnswerCancel) return false;
    // Taken for Cancel too, so that the wipe after the dialog covers every path.
    // In the code page the stored password was scrambled from, whatever the user's is.
    prompt.ui.controlText(dialog, kPasswordEdit, prompt.typedText, sizeof prompt.typedText,
                          prompt.run.settings->setupCodePage());
    // The edit control keeps its own copy of the text: wiped too.
    prompt.ui.setControlText(dialog, kPasswordEdit, "", kUserCodePage);
    prompt.ui.endDialog(dialog, static_cast<intptr_t>(command));
    return true;
}

bool typedPasswordMatches(PasswordPrompt& prompt) {
    const int32_t length = prompt.run.settings->storedPasswordLength();
    const char* stored = prompt.run.settings->storedPassword();
    if (length <= 0 || strnlen(prompt.typedText, sizeof prompt.typedText) != static_cast<size_t>(length))
        return false;
    prompt.streams.scrambleState = kScrambleSeed;
    scramblePassword(prompt.streams.scrambleState, prompt.typedText, length);
    // Every byte is compared, so the time taken does not tell how much matched.
    uint8_t difference = 0;
    for (int32_t i = 0; i < length; ++i)
        difference |= static_cast<uint8_t>(prompt.typedText[i] ^ stored[i]);
    return difference == 0;
}

namespace {

// Through a volatile pointer, so the compiler cannot drop the stores as dead.
void wipe(volatile char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) text[i] = '\0';
}

// The password of /password=, checked as a typed one; neither copy stays.
bool givenPasswordMatches(PasswordPrompt& prompt) {
    copyText(prompt.typedText, sizeof prompt.typedText, prompt.run.deployment.password);
    wipe(prompt.run.deployment.password, sizeof prompt.run.deployment.password);
    bool matched = typedPasswordMatches(prompt);
    wipeTypedPassword(prompt);
    return matched;
}

}  // namespace

void wipeTypedPassword(PasswordPrompt& prompt) { wipe(prompt.typedText, sizeof prompt.typedText); }

namespace {

// The dialog's configured texts that every opening shows, by control (0:
// the caption).
struct TextPlace {
    uint16_t control;
    LauncherText text;
};
constexpr TextPlace kAlwaysShownTexts[] = {
    {0, LauncherText::PasswordCaption},
    {kPasswordLabel, LauncherText::PasswordLabel},
    {kAnswerOk, LauncherText::PasswordOk},
    {kAnswerCancel, LauncherText::PasswordCancel},
};

}  // namespace

void PasswordPrompt::opened(WindowHandle dialog) {
    applyDialogFont(progress, dialog);
    for (const TextPlace& place : kAlwaysShownTexts) showLauncherText(progress, dialog, place.control, place.text);
    if (!refused) {
        showLauncherText(progress, dialog, kPasswordPrompt, LauncherText::PasswordPrompt);
        return;
    }
    showLauncherText(progress, dialog, kPasswordNotice, LauncherText::PasswordNotice);
    ui.showControl(dialog, kPasswordPrompt, false);
    ui.showControl(dialog, kPasswordNotice, true);
}

void PasswordPrompt::command(WindowHandle dialog, uintptr_t command) { passwordDialogCommand(*this, dialog, command); }

Next runPasswordPhase(PasswordPrompt& prompt) {
    if (prompt.run.deployment.hasPassword) {
        const bool matched = givenPasswordMatches(prompt);
        logLine(prompt.log, "Password from the command line: %s", matched ? "accepted" : "refused");
        if (matched) return Next::Continue;
    }
    if (prompt.run.unattended()) {
        prompt.run.endCause = "no valid password was given";
        freeCrcTable(prompt.streams);
        return prompt.run.stop(kExitFailed);
    }
    for (;;) {
        intptr_t result = prompt.ui.runModalDialog(kPasswordDialog, prompt);
        // A dialog that cannot be created can never unlock the payload; it
        // ends the run like Cancel instead of asking forever.
        if (result == kAnswerCancel || result == -1) {
            logLine(prompt.log, "Password dialog: %s", result == -1 ? "could not be shown" : "cancelled");
            prompt.run.cancelled = 1;
            wipeTypedPassword(prompt);
            prompt.progress.font.reset();
            freeCrcTable(prompt.streams);
            return prompt.run.stop(kExitFailed);
        }
        bool matched = typedPasswordMatches(prompt);
        wipeTypedPassword(prompt);
        logLine(prompt.log, "Password dialog: %s", matched ? "accepted" : "refused");
        if (matched) return Next::Continue;
        prompt.refused = true;
    }
}

}  // namespace vexa
