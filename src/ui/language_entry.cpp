#include "ui/language_entry.h"

#include "format/number_text.h"

namespace vexa {

namespace {

char* nextSeparator(char* text) {
    while (*text != '\0' && *text != ',' && *text != ';') ++text;
    return *text != '\0' ? text : nullptr;
}

}  // namespace

bool takeLanguageEntry(char* entry, int32_t userLanguage) {
    bool matched = false;
    for (char* separator = nextSeparator(entry); separator; separator = nextSeparator(separator + 1)) {
        *separator = '\0';
        // The number ends at its first non-digit, so it never reads past the
        // next separator, which is still in place.
        int32_t language = parseDecimal(separator + 1);
        if (language != 0 && language == userLanguage) matched = true;
    }
    return matched;
}

}  // namespace vexa
