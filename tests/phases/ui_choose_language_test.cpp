// The language step: automatic choice, the dialog, Cancel, and the reading
// of the list to its end in every case.
#include <gtest/gtest.h>

#include <functional>

#include "lang_support.h"
#include "ui/language_dialog.h"

namespace vexa::test {
namespace {

WindowHandle const kDialog = reinterpret_cast<WindowHandle>(0x111);

struct LanguageStep : LanguageFixture {
    // What the user does once the dialog is visible; runs only when the
    // initialisation did not end the dialog by itself.
    std::function<void()> user = [this] { command(kAnswerOk); };
    bool visible = false;   // the dialog waited for the user

    LanguageStep() {
        os.onDialog = [this](DialogId id) -> intptr_t {
            EXPECT_EQ(id, kLanguageDialog);
            state->language.opened(kDialog);
            if (os.dialogResults.empty()) {
                visible = true;
                user();
            }
            return os.dialogResults.empty() ? 0 : os.dialogResults.back();
        };
    }
    void command(uintptr_t wParam) { state->language.command(kDialog, wParam); }
    void pick(int position, uintptr_t wParam) {
        os.listSelection[kLanguageList] = position;
        command(wParam);
    }
    const std::vector<std::string>& shown() { return os.listEntries[kLanguageList]; }
};

const LanguageList kEnglishGerman{"", "English,1033", {"German,1031"}};

TEST(LanguageStep, UserLanguageInTheListIsChosenWithoutAsking) {
    struct Case {
        uint16_t user;
        int32_t index;
    };
    for (Case c : {Case{1033, 0}, Case{1031, 1}}) {
        LanguageStep t;
        t.os.userLanguage = c.user;
        t.payload(kEnglishGerman);
        chooseLanguage(t.state->language);
        EXPECT_FALSE(t.visible) << c.user;
        EXPECT_EQ(t.state->run.languageIndex, c.index) << c.user;
        EXPECT_FALSE(t.state->run.cancelled);
        EXPECT_EQ(t.rest(), kListEndMarker) << "the whole list is read, also after a match";
    }
}

TEST(LanguageStep, OtherLanguageShowsTheDialogWithTheFirstEntrySelected) {
    LanguageStep t;
    t.os.userLanguage = 2057;
    t.payload({"Pick one", "English,1033", {"German,1031"}});
    t.block().fontBlock[0] = 'F';   // CharFont "F", ProductName "Product"
    std::snprintf(t.block().fontBlock + 2, 100, "Product");
    int selectedWhenShown = -2;
    t.user = [&] {
        selectedWhenShown = t.os.selectedListEntry(kDialog, kLanguageList);
        t.pick(1, kAnswerOk);
    };
    chooseLanguage(t.state->language);
    EXPECT_TRUE(t.visible);
    EXPECT_EQ(selectedWhenShown, 0);
    EXPECT_EQ(t.shown(), (std::vector<std::string>{"English", "German"}));
    EXPECT_EQ(t.os.controlTexts[kLanguagePrompt], "Pick one");
    EXPECT_EQ(t.os.progressCaption, "Product");   // the fake keeps the last window text here
    EXPECT_EQ(t.os.childFontsSet.size(), 1u);     // the dialog font is applied
    EXPECT_EQ(t.state->run.languageIndex, 1);
    EXPECT_EQ(t.rest(), kListEndMarker);
}

TEST(LanguageStep, ConfiguredCaptionAndButtonsReplaceTheProductNameAndTheTemplates) {
    LanguageStep t;
    t.os.userLanguage = 2057;
    t.payload(kEnglishGerman);
    std::snprintf(t.block().fontBlock + 2, 100, "Product");
    PayloadOptions& options = t.state->payloadSettings.options();
    // The language is not chosen yet: the texts for every language show.
    addLauncherText(options, LauncherText::LanguageCaption, 0, "Sprache / Language", 18);
    addLauncherText(options, LauncherText::LanguageOk, 1, "Weiter", 6);
    addLauncherText(options, LauncherText::LanguageCancel, 0, "Abbrechen", 9);
    chooseLanguage(t.state->language);
    EXPECT_EQ(t.os.progressCaption, "Sprache / Language");
    EXPECT_EQ(t.os.controlTexts.count(kAnswerOk), 0u);
    EXPECT_EQ(t.os.controlTexts[kAnswerCancel], "Abbrechen");
}

TEST(LanguageStep, DoubleClickChoosesLikeOkAndOtherCommandsOnlyFollowTheSelection) {
    LanguageStep t;
    t.os.userLanguage = 2057;
    t.payload(kEnglishGerman);
    t.user = [&] {
        t.pick(1, 1008 | (1u << 16));               // LBN_SELCHANGE: no end
        EXPECT_TRUE(t.os.dialogResults.empty());
        EXPECT_EQ(t.state->run.languageIndex, 1);
        t.pick(0, 1008 | (kListDoubleClick << 16));
    };
    chooseLanguage(t.state->language);
    EXPECT_EQ(t.os.dialogResults, std::vector<intptr_t>{kAnswerOk});
    EXPECT_EQ(t.state->run.languageIndex, 0);
    EXPECT_FALSE(t.state->run.cancelled);
}

TEST(LanguageStep, CancelSetsCancelled) {
    LanguageStep t;
    t.os.userLanguage = 2057;
    t.payload(kEnglishGerman);
    t.user = [&] { t.pick(1, kAnswerCancel); };
    chooseLanguage(t.state->language);
    EXPECT_TRUE(t.state->run.cancelled);
    EXPECT_EQ(t.rest(), kListEndMarker);
}

TEST(LanguageStep, AlwaysAskBitShowsTheDialogDespiteAMatch) {
    LanguageStep t;
    t.os.userLanguage = 1031;
    t.payload(kEnglishGerman);
    t.block().lengthTable[kCharSize] = 8 | kAlwaysAskLanguageBit;
    int selectedWhenShown = -2;
    t.user = [&] {
        selectedWhenShown = t.os.selectedListEntry(kDialog, kLanguageList);
        t.command(kAnswerOk);
    };
    chooseLanguage(t.state->language);
    EXPECT_TRUE(t.visible);
    EXPECT_EQ(selectedWhenShown, 0);
    EXPECT_EQ(t.state->run.languageIndex, 0);
}

TEST(LanguageStep, LaterEntryWithTheSameLanguageWins) {
    LanguageStep t;
    t.os.userLanguage = 3084;
    t.payload({"", "English,1033", {"French,1036,3084", "French (Canadian),3084", "Other"}});
    chooseLanguage(t.state->language);
    EXPECT_FALSE(t.visible);
    EXPECT_EQ(t.state->run.languageIndex, 2);
    EXPECT_EQ(t.rest(), kListEndMarker);
}

TEST(LanguageStep, TwelveLanguagesAreListedInStoredOrder) {
    LanguageStep t;
    t.os.userLanguage = 2057;
    LanguageList list{"", "English,1033", {}};
    std::vector<std::string> names{"English"};
    for (int i = 1; i <= 11; ++i) {
        list.further.push_back("Language " + std::to_string(i) + "," + std::to_string(5000 + i));
        names.push_back("Language " + std::to_string(i));
    }
    t.payload(list);
    t.user = [&] { t.pick(11, kAnswerOk); };
    chooseLanguage(t.state->language);
    EXPECT_EQ(t.shown(), names);
    EXPECT_EQ(t.state->run.languageIndex, 11);
    EXPECT_EQ(t.rest(), kListEndMarker);
}

TEST(LanguageStep, OnlyOneLanguageNeedsNoDialogButPassesOverTheList) {
    LanguageStep t;
    t.os.userLanguage = 1031;
    t.payload({"A prompt", "German,1031", {}});
    chooseLanguage(t.state->language);
    EXPECT_TRUE(t.os.dialogsShown.empty());
    EXPECT_EQ(t.state->run.languageIndex, 0);
    EXPECT_EQ(t.rest(), kListEndMarker);
}

TEST(LanguageStep, DialogThatCannotBeCreatedStillConsumesTheList) {
    LanguageStep t;
    t.os.userLanguage = 1031;
    t.payload(kEnglishGerman);
    t.os.onDialog = [](DialogId) -> intptr_t { return -1; };
    chooseLanguage(t.state->language);
    EXPECT_EQ(t.state->run.languageIndex, 0);
    EXPECT_FALSE(t.state->run.cancelled);
    EXPECT_EQ(t.rest(), kListEndMarker);
}

TEST(LanguageStep, EmptyFirstEntryIsEnglish) {
    LanguageStep t;
    t.os.userLanguage = 2057;
    t.payload({"", "", {"German,1031"}});
    chooseLanguage(t.state->language);
    EXPECT_EQ(t.shown(), (std::vector<std::string>{"English", "German"}));
}

TEST(LanguageStep, EmptyStoredEntryEndsTheListButNotTheReading) {
    LanguageStep t;
    t.os.userLanguage = 1036;
    t.payload({"", "English,1033", {"German,1031", "", "French,1036"}});
    t.user = [&] { t.pick(1, kAnswerOk); };
    chooseLanguage(t.state->language);
    // Entries behind the empty one are neither shown nor chosen, so a position
    // in the list box is still the number of its transform.
    EXPECT_TRUE(t.visible);
    EXPECT_EQ(t.shown(), (std::vector<std::string>{"English", "German"}));
    EXPECT_EQ(t.state->run.languageIndex, 1);
    EXPECT_EQ(t.rest(), kListEndMarker);
}

TEST(LanguageStep, OverlongStoredEntryIsCutAndPassedOver) {
    LanguageStep t;
    t.os.userLanguage = 1031;
    std::string longName(700, 'x');
    t.payload({"", "English,1033", {longName + ",1031", "German,1031"}});
    t.user = [&] { t.command(kAnswerOk); };
    chooseLanguage(t.state->language);
    ASSERT_EQ(t.shown().size(), 3u);
    EXPECT_EQ(t.shown()[1], std::string(kLanguageEntrySize - 1, 'x'));
    EXPECT_EQ(t.state->run.languageIndex, 2);   // the cut entry lost its identifier
    EXPECT_EQ(t.rest(), kListEndMarker);
}

TEST(LanguageStep, ListCutShortEndsWithoutReadingOn) {
    LanguageStep t;
    t.os.userLanguage = 2057;
    std::vector<uint8_t> bytes = storedList(kEnglishGerman);
    bytes.resize(bytes.size() - sizeof kListEndMarker + 1 - 4);   // inside the German entry
    t.payload(kEnglishGerman, bytes);
    t.user = [&] { t.command(kAnswerOk); };
    chooseLanguage(t.state->language);
    EXPECT_EQ(t.shown(), std::vector<std::string>{"English"});
    EXPECT_EQ(t.state->run.languageIndex, 0);
}

TEST(LanguageStep, SideConfigurationWithoutLanguage1AsksNothing) {
    LanguageStep t;
    t.side("[VexaInstaller]\nVexaInitLangDefault=English,2057\nLanguage2=German,1031\n");
    t.os.userLanguage = 1031;
    chooseLanguage(t.state->language);
    EXPECT_TRUE(t.os.dialogsShown.empty());
    EXPECT_EQ(t.state->run.languageIndex, 0);
}

TEST(LanguageStep, SideConfigurationListsEnglishAndTheLanguageKeys) {
    LanguageStep t;
    t.side(
        "[VexaInstaller]\nVexaInitLangPrompt=Choose\nLanguage1=German,1031\nLanguage2=French,1036\n"
        "Language4=Skipped,2057\nLanguageFile2=fr.mst\n");
    t.os.userLanguage = 2057;
    t.user = [&] { t.pick(2, kAnswerOk); };
    chooseLanguage(t.state->language);
    EXPECT_EQ(t.shown(), (std::vector<std::string>{"English", "German", "French"}));
    EXPECT_EQ(t.os.controlTexts[kLanguagePrompt], "Choose");
    EXPECT_EQ(t.state->run.languageIndex, 2);
}

TEST(LanguageStep, SideConfigurationChoosesByLanguage) {
    LanguageStep t;
    t.side("[VexaInstaller]\nVexaInitLangDefault=English,1033\nLanguage1=German,1031\n");
    t.os.userLanguage = 1031;
    chooseLanguage(t.state->language);
    EXPECT_FALSE(t.visible);
    EXPECT_EQ(t.state->run.languageIndex, 1);
}

TEST(LanguageStep, SideConfigurationAlwaysAskKeyShowsTheDialog) {
    LanguageStep t;
    t.side("[VexaInstaller]\nVexaInitLangDefault=English,1033\nLanguage1=German,1031\nVexaInitLangAlwaysPrompt=1\n");
    t.os.userLanguage = 1031;
    chooseLanguage(t.state->language);
    EXPECT_TRUE(t.visible);
}

}  // namespace
}  // namespace vexa::test
