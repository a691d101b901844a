#include "format/setting_keys.h"

#include "base/ascii_case.h"

namespace vexa {

namespace {


// The rest of name behind a case-blind match of stem, or nullptr.
const char* afterStem(const char* name, const char* stem) {
    for (; *stem; ++name, ++stem)
        if (lowerAscii(*name) != lowerAscii(*stem)) return nullptr;
    return name;
}

bool allDigits(const char* text) {
    if (*text == '\0') return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

}  // namespace

const KeyInfo* findKey(const char* name) {
    for (const KeyInfo& key : kSettingKeys) {
        const char* rest = afterStem(name, key.name);
        // Digits must fill the whole rest: "LanguageFile2" leaves "File2" behind the stem
        // Language, so the search goes on to LanguageFile. A bare "Language" matches no row, as
        // its row is numbered but not perLanguage.
        if (rest && ((key.numbered && allDigits(rest)) || ((!key.numbered || key.perLanguage) && *rest == '\0')))
            return &key;
    }
    return nullptr;
}

}  // namespace vexa
