// Language entries: the display name and the automatic match on the user's LANGID.
#include <gtest/gtest.h>

#include <string>

#include "ui/language_entry.h"

namespace vexa {
namespace {

struct EntryCase {
    const char* entry;
    int32_t userLanguage;
    const char* name;
    bool matches;
};

TEST(LanguageEntry, NameAndMatch) {
    const EntryCase cases[] = {
        {"English,1033", 1033, "English", true},
        {"English,1033", 2057, "English", false},             // sublanguage counts
        {"German,1031,2055,3079", 3079, "German", true},       // any identifier of the entry
        {"German,1031,2055,3079", 2055, "German", true},
        {"Chinese (PRC);2052", 2052, "Chinese (PRC)", true},   // semicolon as separator
        {"German, 1031", 1031, "German", true},                // blank after the separator
        {"German,\t1031", 1031, "German", true},
        {"French,1036x", 1036, "French", true},                // number ends at a non-digit
        {"French,x1036", 1036, "French", false},               // not a number: 0
        {"Nothing", 1033, "Nothing", false},                   // no identifier
        {"Zero,0", 0, "Zero", false},                          // 0 never matches
        {"Negative,-1033", 1033, "Negative", false},
        {"Mixed;1031,1033", 1033, "Mixed", true},
        {",1033", 1033, "", true},                             // empty name, still an entry
        {"Wrapped,66569", 1033, "Wrapped", false},             // 1033 + 65536 is another number
        {"", 1033, "", false},
    };
    for (const EntryCase& c : cases) {
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.entry);
        bool matched = takeLanguageEntry(text, c.userLanguage);
        EXPECT_EQ(matched, c.matches) << c.entry << " with " << c.userLanguage;
        EXPECT_STREQ(text, c.name) << c.entry;
    }
}

}  // namespace
}  // namespace vexa
