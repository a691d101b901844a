#include "ui/language_dialog.h"

#include "run/text_fit.h"
#include "settings/stored_language_list.h"
#include "ui/language_entry.h"

namespace vexa {

bool loadLanguageList(LanguagePhase& phase, WindowHandle dialog) {
    Settings& settings = *phase.run.settings;
    char text[kLanguageEntrySize];
    settings.text(SettingText::LanguagePrompt, text, sizeof text);
    if (dialog && text[0] != '\0') {
        phase.ui.setControlText(dialog, kLanguagePrompt, text, settings.setupCodePage());
        fitControlText(phase.ui, phase.log, dialog, kLanguagePrompt);
    }

    // Nobody can be asked in an unattended run: the user's language wins.
    const bool alwaysAsk = settings.alwaysAskLanguage() && !phase.run.unattended();
    const int32_t userLanguage = phase.system.userDefaultLanguage();
    bool matched = false;
    int32_t position = 0;
    settings.text(SettingText::FirstLanguage, text, sizeof text);
    if (text[0] == '\0') copyText(text, sizeof text, "English");
    do {
        const uint32_t codePage = settings.languageEntryCodePage(text);
        // A later entry naming the same LANGID wins over an earlier one.
        if (takeLanguageEntry(text, userLanguage) && !alwaysAsk) {
            phase.run.languageIndex = position;
            logLine(phase.log, "Language: entry %d matches the user's language %d", static_cast<int>(position), static_cast<int>(userLanguage));
            matched = true;
        }
        if (dialog) phase.ui.addListEntry(dialog, kLanguageList, text, codePage);
        ++position;
    } while (settings.furtherLanguage(position, text, sizeof text));
    return matched;
}

void LanguagePhase::opened(WindowHandle dialog) {
    applyDialogFont(progress, dialog);
    showCaption(progress, dialog, LauncherText::LanguageCaption);
    showLauncherText(progress, dialog, kAnswerOk, LauncherText::LanguageOk);
    showLauncherText(progress, dialog, kAnswerCancel, LauncherText::LanguageCancel);
    endedUnseen = loadLanguageList(*this, dialog);
    if (endedUnseen)
        ui.endDialog(dialog, kAnswerOk);
    else
        ui.selectListEntry(dialog, kLanguageList, 0);
}

void LanguagePhase::command(WindowHandle dialog, uintptr_t command) {
    run.languageIndex = ui.selectedListEntry(dialog, kLanguageList);
    uint32_t id = static_cast<uint32_t>(command & 0xFFFF);
    if (((command >> 16) & 0xFFFF) == kListDoubleClick) id = kAnswerOk;
    if (id == kAnswerOk || id == kAnswerCancel) ui.endDialog(dialog, static_cast<intptr_t>(id));
}

void chooseLanguage(LanguagePhase& phase) {
    phase.run.languageIndex = 0;
    // Only the package's own language: nothing to ask.
    if (!phase.run.settings->hasFurtherLanguages()) return;
    if (phase.run.unattended()) {
        // The list is read all the same, so a payload's streams follow it.
        if (!loadLanguageList(phase, nullptr)) phase.run.languageIndex = 0;
        logLine(phase.log, "Language: entry %d, chosen unattended", static_cast<int>(phase.run.languageIndex));
        return;
    }
    phase.endedUnseen = false;
    intptr_t result = phase.ui.runModalDialog(kLanguageDialog, phase);
    // The match has its own line already.
    if (!phase.endedUnseen) logLine(phase.log, "Language dialog: %s, entry %d", result == kAnswerCancel ? "cancelled" : result == -1 ? "could not be shown" : "closed", static_cast<int>(phase.run.languageIndex));
    if (result == kAnswerCancel) phase.run.cancelled = true;
    // A dialog that could not be created chose nothing: the package's own
    // language is used.
    if (result == -1) phase.run.languageIndex = 0;
}

}  // namespace vexa
