// Which code page a launcher text of the run's language is stored in.

#include "settings/settings.h"
#include "settings/stored_language_list.h"

namespace vexa {

uint32_t Settings::launcherTextCodePage(LauncherText which, int32_t languageIndex) {
    bool ownLanguage = false;
    const char* text = vexa::launcherText(options_, which, languageIndex, &ownLanguage);
    if (!storedCodePages_ || text == nullptr || !ownLanguage) return setupCodePage();
    // vexapack stored it in the code page of the entry's first LANGID, or in
    // the setup's when the entry names none.
    char entry[kLanguageEntrySize];
    const uint32_t own = numberedText(NumberedText::FurtherLanguage, languageIndex, entry, sizeof entry)
                             ? codePageOfLanguageEntry(entry)
                             : 0;
    return own != 0 ? own : setupCodePage();
}

}  // namespace vexa
