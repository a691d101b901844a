// Which code page each shown text goes to the platform in (the adapter turns
// it into UTF-16 on Windows NT), and how a static and its dialog grow to fit
// a text.
#include <gtest/gtest.h>

#include <cstring>

#include "format/code_pages.h"
#include "lang_support.h"
#include "password/password.h"
#include "run/messages.h"
#include "run/text_fit.h"
#include "ui/language_dialog.h"

namespace vexa::test {
namespace {

WindowHandle const kDialog = reinterpret_cast<WindowHandle>(0x111);

// A Western setup (CharSet 0) with a Russian, a Japanese, a Greek and a
// Polish entry, an entry without a LANGID, and Russian texts of its own.
struct CodePages : LanguageFixture {
    CodePages() {
        payload({"Prompt", "English,1033", {"Russian,1049", "Japanese,1041", "Greek,1032", "Plain", "Polski,1045"}});
        PayloadOptions& options = state->payloadSettings.options();
        addText(options, LauncherText::PasswordCaption, 0, "Enter Password");
        addText(options, LauncherText::PasswordCaption, 1, "\xC2\xE2\xE5\xE4\xE8\xF2\xE5");   // cp1251
        addText(options, LauncherText::PasswordCaption, 4, "Plain's own");
    }
    static void addText(PayloadOptions& options, LauncherText which, uint8_t language, const char* text) {
        ASSERT_TRUE(addLauncherText(options, which, language, text, std::strlen(text)));
    }
    Settings& settings() { return *state->run.settings; }
};

TEST(TextCodePages, TheTablesThatVexapackStoresBy) {
    struct Case {
        const char* entry;
        uint32_t codePage;
    };
    for (Case c : {Case{"Russian,1049", 1251}, Case{"Japanese,1041", 932}, Case{"Greek;1032", 1253},
                   Case{"Polski,1045,1033", 1250}, Case{"Chinese,2052", 936}, Case{"Chinese,1028", 950},
                   Case{"Deutsch,1031", 1252}, Case{"Plain", 0}, Case{"Spaced, 1049", 0}, Case{"Empty,", 0},
                   Case{"Long,123456", 0}, Case{"Tail,1049x", 0}})
        EXPECT_EQ(codePageOfLanguageEntry(c.entry), c.codePage) << c.entry;
    EXPECT_EQ(codePageOfCharSet(204), 1251u);
    EXPECT_EQ(codePageOfCharSet(2), 0u);
}

TEST(TextCodePages, SetupTextsAreInTheSetupsCodePage) {
    CodePages t;
    EXPECT_EQ(t.settings().setupCodePage(), 1252u);   // CharSet 0
    t.block().lengthTable[kCharSet] = 128;
    EXPECT_EQ(t.settings().setupCodePage(), 932u);
    t.state->payloadSettings.options().textCodePage = 1250;   // a CodePage named beside the CharSet
    EXPECT_EQ(t.settings().setupCodePage(), 1250u);
    t.block().lengthTable[kCharSet] = 2;   // a character set without a code page: ASCII only
    t.state->payloadSettings.options().textCodePage = 0;
    EXPECT_EQ(t.settings().setupCodePage(), kUserCodePage);
}

TEST(TextCodePages, ALanguagesOwnTextIsInItsCodePageAndTheCommonOneInTheSetups) {
    CodePages t;
    struct Case {
        int32_t language;
        uint32_t codePage;
    };
    // 1: its own text, in 1251; 2: none of its own, the common text; 4: its
    // own, but the entry names no LANGID.
    for (Case c : {Case{0, 1252}, Case{1, 1251}, Case{2, 1252}, Case{4, 1252}})
        EXPECT_EQ(t.settings().launcherTextCodePage(LauncherText::PasswordCaption, c.language), c.codePage)
            << c.language;
}

TEST(TextCodePages, EntriesAreInTheirOwnCodePagesOnlyWhenTheSetupSaysSo) {
    for (bool own : {false, true}) {
        CodePages t;
        if (own) t.state->payloadSettings.options().flags |= kLanguageEntriesInOwnCodePages;
        t.os.userLanguage = 2057;
        t.os.onDialog = [&](DialogId) -> intptr_t {
            t.state->language.opened(kDialog);
            return kAnswerCancel;
        };
        chooseLanguage(t.state->language);
        const std::vector<uint32_t> expected =
            own ? std::vector<uint32_t>{1252, 1251, 932, 1253, 1252, 1250} : std::vector<uint32_t>(6, 1252);
        EXPECT_EQ(t.os.listCodePages[kLanguageList], expected) << own;
        EXPECT_EQ(t.os.listEntries[kLanguageList][1], "Russian");
        EXPECT_EQ(t.os.controlCodePages[kLanguagePrompt], 1252u);
    }
}

TEST(TextCodePages, ASideFilesTextsAreInTheUsersCodePage) {
    LanguageFixture t;
    t.side("[VexaInstaller]\nProductName=P\nCharSet=204\nVexaInitLangDefault=English,1033\nLanguage1=Russian,1049\n"
           "VexaPasswordCaption1=R\n");
    Settings& settings = *t.state->run.settings;
    EXPECT_EQ(settings.setupCodePage(), kUserCodePage);
    EXPECT_EQ(settings.languageEntryCodePage("Russian,1049"), kUserCodePage);
    EXPECT_EQ(settings.launcherTextCodePage(LauncherText::PasswordCaption, 1), kUserCodePage);
}

TEST(TextCodePages, BoxesTheTypedPasswordAndTheProgressWindowUseTheSetupsCodePage) {
    CodePages t;
    t.block().lengthTable[kCharSet] = 204;
    askUser(t.state->messages, "Text", "Caption", kBoxOk);
    ASSERT_EQ(t.os.boxes.size(), 1u);
    EXPECT_EQ(t.os.boxes[0].codePage, 1251u);

    t.os.editTexts[kPasswordEdit] = "x";
    passwordDialogCommand(t.state->password, kDialog, kAnswerOk);
    EXPECT_EQ(t.os.controlTextCodePages[kPasswordEdit], 1251u);

    ensureProgressWindow(t.state->progress);
    EXPECT_EQ(t.os.captionCodePage, 1251u);   // the product's name
}

TEST(DialogFont, TheSystemsMessageFontUnlessTheSetupNamesAFaceOrACharacterSet) {
    struct Case {
        const char* face;
        uint8_t charSet;
        bool messageFont;
    };
    for (Case c : {Case{"MS Sans Serif", 0, true}, Case{"Tahoma", 0, false}, Case{"MS Sans Serif", 204, false},
                   Case{"IPAGothic", 128, false}}) {
        CodePages t;
        std::memcpy(t.block().fontBlock, c.face, std::strlen(c.face) + 1);
        t.block().lengthTable[kCharSet] = c.charSet;
        applyDialogFont(t.state->progress, kDialog);
        ASSERT_EQ(t.os.fontsCreated.size(), 1u);
        EXPECT_EQ(t.os.fontsCreated[0].messageFont, c.messageFont) << c.face << " " << int{c.charSet};
        EXPECT_EQ(t.os.fontsCreated[0].face, c.face);   // the 9x family's, and NT's fallback
    }
}

// --- growing to fit ------------------------------------------------------------

TEST(TextFit, TheStaticGrowsByWhatItLacksAsFarAsTheWorkAreaAllows) {
    struct Case {
        int32_t height, needed, spare;
        int32_t grown;
        bool cut;
    };
    const Case cases[] = {
        {26, 26, 500, 0, false},    // fits exactly
        {26, 13, 500, 0, false},    // a shorter text never shrinks it
        {26, 39, 500, 13, false},   // a third line
        {26, 39, 13, 13, false},    // just room for it
        {26, 65, 13, 13, true},     // the screen ends first
        {26, 39, 0, 0, true},       // a dialog as high as the work area
        {26, 39, -40, 0, true},     // one already higher than it
    };
    for (const Case& c : cases) {
        const TextGrowth growth = planTextGrowth(c.height, c.needed, c.spare);
        EXPECT_EQ(growth.pixels, c.grown) << c.height << " " << c.needed << " " << c.spare;
        EXPECT_EQ(growth.cut, c.cut) << c.height << " " << c.needed << " " << c.spare;
    }
}

TEST(TextFit, ConfiguredTextsAreFittedAndACutOneIsLogged) {
    CodePages t;
    t.state->run.languageIndex = 1;
    addLauncherText(t.state->payloadSettings.options(), LauncherText::PasswordPrompt, 1, "long", 4);
    t.os.textMeasures[kPasswordPrompt] = {26, 52, 10};
    t.state->log.file.reset(t.os, t.os.createOrTruncate("C:\\fit.log"));
    t.state->password.opened(kDialog);
    EXPECT_EQ(t.os.controlGrowth[kPasswordPrompt], 10);
    EXPECT_EQ(t.os.cutControls, std::vector<int>{kPasswordPrompt});
    const std::string log = t.os.fileText("C:\\fit.log");
    EXPECT_NE(log.find("Dialog text 1009: needs 52 pixels, 36 fit on the screen: cut"), std::string::npos) << log;
}

}  // namespace
}  // namespace vexa::test
