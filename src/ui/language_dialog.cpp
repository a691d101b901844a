#include "ui/language_dialog.h"

#include "launcher/phases.h"
#include "payload/language_list.h"
#include "ui/language_entry.h"
#include "ui/progress_window.h"

namespace vexa {

bool LoadLanguageList(LaunchState& state, WindowHandle dialog) {
    LanguageListReader reader(state);
    char text[kLanguageEntrySize];
    reader.readPrompt(text, sizeof text);
    if (dialog && text[0] != '\0') state.os->setControlText(dialog, kLanguagePrompt, text);

    const bool alwaysAsk = (state.config.CharSize() & kAlwaysAskLanguageBit) != 0;
    const int32_t userLanguage = state.os->userDefaultLanguage();
    bool matched = false;
    int32_t position = 0;
    reader.readFirstEntry(text, sizeof text);
    do {
        // A later entry naming the same LANGID wins over an earlier one.
        if (TakeLanguageEntry(text, userLanguage) && !alwaysAsk) {
            state.languageIndex = position;
            matched = true;
        }
        if (dialog) state.os->addListEntry(dialog, kLanguageList, text);
        ++position;
    } while (reader.readNextEntry(text, sizeof text));
    reader.finish();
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
    if (!HasFurtherLanguages(state)) {
        // Only the package's own language: the prompt and the first entry are
        // passed over, so the runtime streams come next.
        if (state.hasPayload) LoadLanguageList(state, nullptr);
        state.languageIndex = 0;
        return;
    }
    intptr_t result = state.os->runModalDialog(kLanguageDialog);
    if (result == kAnswerCancel) state.cancelled = true;
    if (!state.languageListRead) {
        // The dialog could not be created: the package's own language is
        // used, and the list is still consumed so the streams are found.
        LoadLanguageList(state, nullptr);
        state.languageIndex = 0;
    }
}

}  // namespace vexa
