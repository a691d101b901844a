// The key registry: how an INI name finds its key, and that vexapack's help
// names every key it reads.

#include <gtest/gtest.h>

#include <string>

#include "pack/build_plan.h"
#include "format/setting_keys.h"

namespace {

using vexa::Setting;

TEST(SettingKeys, NamesFindTheirKeys) {
    struct Case {
        const char* name;
        Setting expected;   // Setting::Count: no key
    };
    const Case cases[] = {
        {"CmdLine", Setting::CmdLine},
        {"cmdline", Setting::CmdLine},
        {"REMOVE PREVIOUS", Setting::RemovePrevious},
        {"Language1", Setting::Language},
        {"language12", Setting::Language},
        {"LanguageFile3", Setting::LanguageFile},
        {"TransformFile0", Setting::TransformFile},
        {"Language", Setting::Count},          // a numbered key needs its number
        {"Language1x", Setting::Count},
        {"CmdLine2", Setting::Count},          // only numbered keys take one
        {"CmdLin", Setting::Count},
        {"", Setting::Count},
        {"Runtime9X", Setting::Runtime9X},
        {"Runtime9XUrl", Setting::Runtime9XUrl},
        {"VexaInitProgressText", Setting::VexaInitProgressText},   // a launcher text: for every language
        {"vexainitprogresstext2", Setting::VexaInitProgressText},  // for Language2
        {"VexaInitLangOk1", Setting::VexaInitLangOk},
        {"VexaInitLangPrompt1", Setting::Count},                    // kept in the block, not per language
    };
    for (const Case& c : cases) {
        const vexa::KeyInfo* key = vexa::findKey(c.name);
        EXPECT_EQ(key ? key->setting : Setting::Count, c.expected) << c.name;
    }
}

TEST(SettingKeys, HelpNamesEveryKeyThatVexapackReads) {
    const std::string help = vexapack::describeKeys();
    for (const vexa::KeyInfo& key : vexa::kSettingKeys) {
        if (!(key.readBy & vexa::kReadByVexapack)) continue;
        const bool stemWithN = key.setting == Setting::LanguageFile || key.perLanguage;
        const std::string name = key.numbered ? std::string(key.name) + (stemWithN ? "<n>" : "1") : std::string(key.name);
        EXPECT_NE(help.find(name), std::string::npos) << name;
    }
}

TEST(SettingKeys, TextLimitsFollowTheBlockLayout) {
    EXPECT_EQ(vexa::keyOf(Setting::ProductCode).high, 127);
    EXPECT_EQ(vexa::keyOf(Setting::CmdLine).high, 254);
    EXPECT_EQ(vexa::keyOf(Setting::Language).high, 519);
    EXPECT_EQ(vexa::keyOf(Setting::ProductName).high, 0);   // shares the font block
}

}  // namespace
