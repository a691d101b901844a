#include "ui/language_dialog.h"

#include "run/progress_window.h"
#include "run/run_log.h"
#include "settings/stored_language_list.h"
#include "ui/language_entry.h"

namespace vexa {

bool LoadLanguageList(LaunchState& state, WindowHandle dialog) {
    Settings& settings = *state.settings;
    char text[kLanguageEntrySize];
    settings.text(SettingText::LanguagePrompt, text, sizeof text);
    if (dialog && text[0] != '\0') state.os->setControlText(dialog, kLanguagePrompt, text);

    // Nobody can be asked in an unattended run: the user's language wins.
    const bool alwaysAsk = settings.alwaysAskLanguage() && !state.unattended();
    const int32_t userLanguage = state.os->userDefaultLanguage();
    bool matched = false;
    int32_t position = 0;
    settings.text(SettingText::FirstLanguage, text, sizeof text);
    if (text[0] == '\0') copyText(text, sizeof text, "English");
    do {
        // A later entry naming the same LANGID wins over an earlier one.
        if (TakeLanguageEntry(text, userLanguage) && !alwaysAsk) {
            state.languageIndex = position;
            LogLine(state, "Language: entry %d matches the user's language %d", static_cast<int>(position), static_cast<int>(userLanguage));
            matched = true;
        }
        if (dialog) state.os->addListEntry(dialog, kLanguageList, text);
        ++position;
    } while (settings.furtherLanguage(position, text, sizeof text));
    return matched;
}

void InitLanguageDialog(LaunchState& state, WindowHandle dialog) {
    ApplyDialogFont(state, dialog);
    state.os->setWindowText(dialog, state.ProductName());
    if (LoadLanguageList(state, dialog))
        state.os->endDialog(dialog, kAnswerOk);
    else
        state.os->selectListEntry(dialog, kLanguageList, 0);
}

void LanguageDialogCommand(LaunchState& state, WindowHandle dialog, uintptr_t command) {
    state.languageIndex = state.os->selectedListEntry(dialog, kLanguageList);
    uint32_t id = static_cast<uint32_t>(command & 0xFFFF);
    if (((command >> 16) & 0xFFFF) == kListDoubleClick) id = kAnswerOk;
    if (id == kAnswerOk || id == kAnswerCancel) state.os->endDialog(dialog, static_cast<intptr_t>(id));
}

void ChooseLanguage(LaunchState& state) {
    state.languageIndex = 0;
    // Only the package's own language: nothing to ask.
    if (!state.settings->hasFurtherLanguages()) return;
    if (state.unattended()) {
        // The list is read all the same, so a payload's streams follow it.
        if (!LoadLanguageList(state, nullptr)) state.languageIndex = 0;
        LogLine(state, "Language: entry %d, chosen unattended", static_cast<int>(state.languageIndex));
        return;
    }
    intptr_t result = state.os->runModalDialog(kLanguageDialog);
    LogLine(state, "Language dialog: %s, entry %d", result == kAnswerCancel ? "cancelled" : result == -1 ? "could not be shown" : "closed", static_cast<int>(state.languageIndex));
    if (result == kAnswerCancel) state.cancelled = true;
    // A dialog that could not be created chose nothing: the package's own
    // language is used.
    if (result == -1) state.languageIndex = 0;
}

}  // namespace vexa
