// The progress window's logic against the scripted platform: creation and
// its side text, the pump, clean-up, the timer position, Cancel, the dialog
// font and the animation.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fake_os/fake_os.h"
#include "launcher/launch_sequence.h"
#include "run/progress_position.h"
#include "run/progress_window.h"

namespace vexa {
namespace {

using test::FakeOs;

// A platform whose queue holds a number of messages; onDispatch runs for each.
class QueueOs : public FakeOs {
public:
    int queued = 0;
    int dispatched = 0;
    std::function<void()> onDispatch;
    // Returning false for an empty queue is what ends the caller's loop. The counters change
    // before onDispatch runs, so the hook can tell from dispatched which message it is handling.
    bool dispatchOneMessage() override {
        if (queued == 0) return false;
        --queued;
        ++dispatched;
        if (onDispatch) onDispatch();
        return true;
    }
};

// Gives each test its own platform and launch state. The Launch is built on os and declared after
// it, so it is destroyed first and its clean-up can still reach the platform.
struct UiFixture : ::testing::Test {
    QueueOs os;
    std::unique_ptr<Launch> owned = std::make_unique<Launch>(os);
    Launch& state = *owned;

    UiFixture() {
        // Payload settings are the starting point; tests that want the side file switch over with
        // useSideConfiguration.
        state.usePayloadSettings();
        setFontBlock("Tahoma", "Contoso Writer");
    }
    // Writes the face and the product name, each with its terminator, and one more zero byte:
    // "Tahoma" and "Contoso Writer" take 7 + 15 + 1 = 23 bytes. The length is kept in one byte and
    // the copy checks no bound, so the two names must stay short.
    void setFontBlock(const std::string& face, const std::string& product) {
        std::string block = face + '\0' + product + '\0' + '\0';
        std::memcpy(config().fontBlock, block.data(), block.size());
        config().lengthTable[kFontBlockLength] = static_cast<uint8_t>(block.size());
    }
    ConfigBlock& config() { return state.payloadSettings.block(); }
    // The INI text has to be in place before read, which is given the path of the executable and
    // finds setup.ini beside it. Reading alone does not change the source of the settings; the
    // last call does.
    void useSideConfiguration(const std::string& iniText) {
        os.setIni("C:\\Setup\\setup.ini", iniText);
        state.sideFileSettings.read(os, "C:\\Setup\\setup.exe");
        state.useSideFileSettings();
    }
};

// --- creating the window ---------------------------------------------------

TEST_F(UiFixture, WindowIsCreatedOnceWithTheProductNameAsCaption) {
    ensureProgressWindow(state.progress);
    // The second call finds the window and must not create another.
    ensureProgressWindow(state.progress);
    EXPECT_EQ(os.progressWindowsCreated, 1);
    EXPECT_NE(state.progress.handle(), nullptr);
    EXPECT_EQ(os.progressCaption, "Contoso Writer");
    EXPECT_TRUE(os.controlTexts.empty());   // the template text stays
}

// Quiet is looked at on each call, and the handle stays null, so the code that follows has to cope
// with having no window.
TEST_F(UiFixture, QuietRunsNeverCreateTheWindow) {
    state.run.quiet = true;
    ensureProgressWindow(state.progress);
    ensureProgressWindow(state.progress);
    EXPECT_EQ(os.progressWindowsCreated, 0);
    EXPECT_EQ(state.progress.handle(), nullptr);
}

// A failure leaves the handle null and nothing else that would block a later attempt. The fake
// counts only windows that were really created, hence 1 after two calls.
TEST_F(UiFixture, FailedCreationIsTriedAgainByTheNextCall) {
    os.progressWindowFails = true;
    ensureProgressWindow(state.progress);
    EXPECT_EQ(state.progress.handle(), nullptr);
    os.progressWindowFails = false;
    ensureProgressWindow(state.progress);
    EXPECT_NE(state.progress.handle(), nullptr);
    EXPECT_EQ(os.progressWindowsCreated, 1);
}

// An empty value counts the same as an absent key: the control is not written to and the
// template's text stays.
TEST_F(UiFixture, SideConfigurationMayReplaceTheProgressText) {
    struct Case {
        const char* ini;
        bool replaced;
    } cases[] = {
        {"[VexaInstaller]\nVexaInitProgressText=Copying Contoso files...\n", true},
        {"[VexaInstaller]\nVexaInitProgressText=\n", false},
        {"[VexaInstaller]\nProductCode={X}\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // ensureProgressWindow keeps a window that is already open, so the last one must go before
        // new settings can show.
        closeProgressUi(state.progress);
        useSideConfiguration(c.ini);
        ensureProgressWindow(state.progress);
        // Counting comes first because operator[] would insert an empty entry for a control that
        // was never set.
        EXPECT_EQ(os.controlTexts.count(kProgressText) != 0, c.replaced);
        if (c.replaced) EXPECT_EQ(os.controlTexts[kProgressText], "Copying Contoso files...");
    }
}

// What counts is the source selected when the window is created, not which files were read before.
TEST_F(UiFixture, PayloadModeNeverReadsTheSideProgressText) {
    useSideConfiguration("[VexaInstaller]\nVexaInitProgressText=from the ini\n");
    state.usePayloadSettings();
    ensureProgressWindow(state.progress);
    EXPECT_TRUE(os.controlTexts.empty());
}

// 519 characters and the terminator make a buffer of 520; the rest of the 700 is dropped without
// an error.
TEST_F(UiFixture, ALongProgressTextIsCutToItsBuffer) {
    std::string longText(700, 'x');
    useSideConfiguration("[VexaInstaller]\nVexaInitProgressText=" + longText + "\n");
    ensureProgressWindow(state.progress);
    EXPECT_EQ(os.controlTexts[kProgressText], std::string(519, 'x'));
}

// The launcher's own texts: the run's language, else the text for every
// language, else the template's; the same from a payload and a side file.
TEST_F(UiFixture, LauncherTextsOfTheRunsLanguageFromPayloadAndSideFile) {
    // Language 0 holds the text for every language; other numbers are matched against the run's
    // languageIndex.
    auto add = [&](LauncherText which, uint8_t language, const std::string& text) {
        addLauncherText(state.payloadSettings.options(), which, language, text.data(), text.size());
    };
    add(LauncherText::ProgressText, 0, "Extracting Contoso");
    add(LauncherText::ProgressText, 1, "Entpacke Contoso");
    add(LauncherText::InitCaption, 1, "Contoso-Einrichtung");
    // The same texts as INI keys: the bare key is the one for every language, and a number at its
    // end ties it to that language. Language2 has no texts of its own, so it takes the fallback.
    const std::string side = "[VexaInstaller]\nProductCode={X}\nProductVersion=1\nLanguage1=Deutsch,1031\n"
                             "Language2=Polski,1045\nVexaInitProgressText=Extracting Contoso\n"
                             "VexaInitProgressText1=Entpacke Contoso\nVexaInitCaption1=Contoso-Einrichtung\n";
    // Language 2 has no progress text, so it gets "Extracting Contoso" from language 0. The
    // caption exists for language 1 alone, so the other rows fall back to the product name. The
    // payload rows must stay ahead of the side-file rows, since nothing in the loop switches back.
    struct Case {
        bool sideFile;
        int32_t language;
        const char* caption;
        const char* text;
    } cases[] = {
        {false, 1, "Contoso-Einrichtung", "Entpacke Contoso"},
        {false, 2, "Contoso Writer", "Extracting Contoso"},
        {false, 0, "Contoso Writer", "Extracting Contoso"},
        {true, 1, "Contoso-Einrichtung", "Entpacke Contoso"},
        {true, 2, "", "Extracting Contoso"},   // the side file has no ProductName here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sideFile) + " " + std::to_string(c.language));
        closeProgressUi(state.progress);
        // Texts of the row before would otherwise satisfy this row's checks.
        os.controlTexts.clear();
        if (c.sideFile) useSideConfiguration(side);
        // The index is read while the window is being created, so it has to be set before that
        // call.
        state.run.languageIndex = c.language;
        ensureProgressWindow(state.progress);
        EXPECT_EQ(os.progressCaption, c.caption);
        EXPECT_EQ(os.controlTexts[kProgressText], c.text);
    }
}

// showProgressText(true) puts up the download text if there is one, else the progress text. With
// false it undoes only what it changed: the configured progress text returns, or, where none is
// configured, the text the control had from its template.
TEST_F(UiFixture, ADownloadTextShowsWhileARuntimeDownloadsAndTheProgressTextComesBack) {
    struct Case {
        const char* ini;
        const char* during;
        const char* after;   // null: nothing set again
    } cases[] = {
        {"VexaInitDownloadText=Downloading...\nVexaInitProgressText=Extracting...\n", "Downloading...", "Extracting..."},
        {"VexaInitDownloadText=Downloading...\n", "Downloading...", "the template's text"},
        {"VexaInitProgressText=Extracting...\n", "Extracting...", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        closeProgressUi(state.progress);
        os.controlTexts.clear();
        useSideConfiguration(std::string("[VexaInstaller]\n") + c.ini);
        os.editTexts[kProgressText] = "the template's text";   // what the window was created with
        ensureProgressWindow(state.progress);
        showProgressText(state.progress, true);
        EXPECT_EQ(os.controlTexts[kProgressText], c.during);
        // This marker tells a text that was set again from one that was never touched; the third
        // row, without a download text, expects no second write.
        os.controlTexts[kProgressText] = "unchanged";
        showProgressText(state.progress, false);
        EXPECT_EQ(os.controlTexts[kProgressText], c.after ? c.after : "unchanged");
    }
}

// --- the pump and the clean-up ------------------------------------------------

TEST_F(UiFixture, PumpDrainsTheQueueAndStopsOnceARestartStarted) {
    os.queued = 5;
    pumpMessages(state.progress);
    EXPECT_EQ(os.dispatched, 5);

    os.queued = 5;
    os.dispatched = 0;
    // The flag goes up inside the second dispatch, so the pump has to look at it between messages.
    // Three of the five stay queued, and the next call must not take even one of them.
    os.onDispatch = [&] { if (os.dispatched == 2) state.run.rebootStarted = true; };
    pumpMessages(state.progress);
    EXPECT_EQ(os.dispatched, 2);
    pumpMessages(state.progress);
    EXPECT_EQ(os.dispatched, 2);
}

TEST_F(UiFixture, CloseReleasesWindowLibraryAndClipFileAndAllowsAFreshWindow) {
    // Any non-null address makes the export count as found.
    os.libraries["msvfw32.dll"]["MCIWndCreateA"] = reinterpret_cast<void*>(1);
    ensureProgressWindow(state.progress);
    startAnimation(state.progress);
    // The path is copied because closing empties clipFile, and the check that the file is gone
    // still needs it.
    std::string clip = state.progress.clipFile.c_str();
    ASSERT_TRUE(os.fileExists(clip));
    // Closing has to pump the queue as well, or this message would be left behind.
    os.queued = 1;   // the window's last messages are dispatched

    closeProgressUi(state.progress);
    EXPECT_EQ(state.progress.handle(), nullptr);
    EXPECT_EQ(os.liveProgressWindow, nullptr);
    EXPECT_EQ(os.dispatched, 1);
    EXPECT_EQ(state.progress.videoLibrary.get(), nullptr);
    EXPECT_TRUE(state.progress.clipFile.empty());
    EXPECT_FALSE(os.fileExists(clip));

    // The released state must equal the initial one, so the next call creates a second window.
    ensureProgressWindow(state.progress);
    EXPECT_EQ(os.progressWindowsCreated, 2);
    closeProgressUi(state.progress);
    // Closing twice in a row is allowed; the second call finds null handles and an empty file
    // name.
    closeProgressUi(state.progress);   // nothing left to release
}

// --- the window's messages ------------------------------------------------------

TEST_F(UiFixture, CancelSetsTheFlagAndOtherCommandsDoNothing) {
    // The first two identifiers belong to other commands. The flag is checked before the Cancel
    // button's identifier is sent, since nothing here resets it.
    state.progress.command(nullptr, 1);
    state.progress.command(nullptr, 1007);
    EXPECT_FALSE(state.run.cancelled);
    state.progress.command(nullptr, kProgressCancelButton);
    EXPECT_TRUE(state.run.cancelled);
}

// The position is done * 10 divided by a tenth of the total: 250000 of 1000000 gives 2500000 /
// 100000 = 25. With a total below 10 that tenth is 0, so the timer sends nothing. A count of 0
// with a usable total is different: position 0 is sent.
TEST_F(UiFixture, TimerTurnsTheDownloadCountsIntoABarPosition) {
    struct Case {
        uintptr_t timer;
        int32_t total, done;
        int expected;   // -1: the bar is not moved
    } cases[] = {
        {1234, 1000000, 250000, 25},
        {1234, 1234567, 617283, 50},
        {1234, 15, 15, 150},               // above the range, sent as it is
        {1234, 10, 0, 0},
        {1234, 9, 9, -1},
        {1234, 0, 0, -1},
        {1235, 1000000, 250000, -1},       // another timer
        {1234, 2000000000, 2000000000, 100},  // the 32-bit product would overflow
        {1234, 2000000000, 1000000000, 50},
    };
    ensureProgressWindow(state.progress);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.timer << " " << c.total << " " << c.done);
        // Emptied for each row, so exactly one new position, or none, can be checked.
        os.progressPositions.clear();
        state.progress.downloadTotal = c.total;
        state.progress.downloadDone = c.done;
        state.progress.timer(state.progress.handle(), c.timer);
        if (c.expected < 0) {
            EXPECT_TRUE(os.progressPositions.empty());
        } else {
            ASSERT_EQ(os.progressPositions.size(), 1u);
            EXPECT_EQ(os.progressPositions[0], c.expected);
        }
    }
}

// The 32-bit form against the edges of the 64-bit quotient it replaced.
TEST(ProgressPosition, MatchesTheWideQuotientAtTheEdgesOfInt32) {
    // A tenth of INT32_MAX is 214748364, and fifty times that is 10737418200. Ten times 1073741819
    // is 10 short of it and gives 49; ten times 1073741823 is 30 above it and gives 50. A rounding
    // slip in the 32-bit arithmetic would show in these two rows.
    constexpr int32_t kMax = INT32_MAX;
    struct Case {
        int32_t done, total;
        int position;
    } cases[] = {
        {0, 10, 0},
        {9, 9, 0},                     // no tenth of the total to divide by
        {5, 19, 50},                   // the divisor is a tenth, truncated
        {19, 100, 19},
        {1073741819, kMax, 49},        // the remainder's share decides
        {1073741823, kMax, 50},
        {kMax - 1, kMax, 100},
        {kMax, kMax, 100},
        {1000000000, 50, 2000000000},  // far above its total: done * 10 is beyond 32 bits
        {-5, 100, -5},                 // truncated toward zero, as before
        {-1073741823, kMax, -50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressPosition(c.done, c.total), c.position) << c.done << " of " << c.total;
}

// --- the dialog font -------------------------------------------------------------

TEST(DialogFontHeight, FollowsTheDisplayResolutionAndIgnoresTheLanguageBit) {
    // The height is size * pixels per inch / 72, negated, as a point is 1/72 inch; Windows takes a
    // negative height as the character height without internal leading. Only the low seven bits
    // are the size: 0x88 is 8, and 0xFF is 127, giving 169.33 and so -169.
    struct Case {
        uint8_t charSize;
        int pixelsPerInch, height;
    } cases[] = {
        {8, 96, -11},     // 10.67 rounds up
        {0x88, 96, -11},  // bit 7 asks for the language dialog
        {9, 96, -12},     // exact
        {10, 120, -17},
        {8, 72, -8},
        {0x80, 96, 0},
        {0xFF, 96, -169},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogFontHeight(c.charSize, c.pixelsPerInch), c.height)
            << int(c.charSize) << " at " << c.pixelsPerInch;
}

// The 32-bit form against the rounding and the ranges of the 64-bit product
// it replaced.
TEST(DialogFontHeight, RoundsHalvesAwayFromZeroAndKeepsLargeResolutionsExact) {
    // 1 * 36 / 72 is exactly a half and becomes 1 before the sign is turned, while 35 / 72 becomes
    // 0. In the last row INT32_MAX / 127 is 16909320, whose product 2147483640 just fits; one more
    // pixel per inch passes the limit, and the result must still be exact.
    struct Case {
        uint8_t charSize;
        int pixelsPerInch, height;
    } cases[] = {
        {1, 36, -1},                // a half rounds away from zero
        {1, 35, 0},
        {1, -36, 1},
        {1, -35, 0},
        {8, -96, 11},
        {9, -72, 9},
        {0xFF, 0, 0},
        {127, 16909321, -29826163},  // 127 * 16909321 is beyond 32 bits
        {127, INT32_MAX / 127, -29826162},   // the largest whose product fits
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogFontHeight(c.charSize, c.pixelsPerInch), c.height)
            << int(c.charSize) << " at " << c.pixelsPerInch;
}

TEST_F(UiFixture, FontIsCreatedOnceFromTheConfigurationAndSetOnEveryDialog) {
    // The character set and size are set before the first dialog, because the font made for it is
    // kept for later ones.
    config().lengthTable[kCharSet] = 204;
    config().lengthTable[kCharSize] = 0x88;
    os.pixelsPerInch = 120;
    WindowHandle first = reinterpret_cast<WindowHandle>(0x10), second = reinterpret_cast<WindowHandle>(0x20);
    applyDialogFont(state.progress, first);
    // opened applies the font too, so the second dialog must get the same handle without another
    // font being created.
    state.progress.opened(second);
    ASSERT_EQ(os.fontsCreated.size(), 1u);
    // Size 8 at 120 pixels per inch is 13.33, rounded to 13.
    EXPECT_EQ(os.fontsCreated[0].height, -13);
    EXPECT_EQ(os.fontsCreated[0].charSet, 204);
    EXPECT_EQ(os.fontsCreated[0].face, "Tahoma");
    ASSERT_EQ(os.childFontsSet.size(), 2u);
    EXPECT_EQ(os.childFontsSet[0], state.progress.font.get());
    EXPECT_EQ(os.childFontsSet[1], state.progress.font.get());
}

TEST_F(UiFixture, AFontThatCannotBeCreatedIsTriedAgainByTheNextDialog) {
    os.fontCreationFails = true;
    applyDialogFont(state.progress, reinterpret_cast<WindowHandle>(0x10));
    EXPECT_EQ(state.progress.font.get(), nullptr);
    // The failed font is still sent to the dialog's controls as null, which on Windows selects the
    // system font, so the dialog remains usable.
    EXPECT_EQ(os.childFontsSet, std::vector<FontHandle>{nullptr});
    os.fontCreationFails = false;
    applyDialogFont(state.progress, reinterpret_cast<WindowHandle>(0x20));
    EXPECT_NE(state.progress.font.get(), nullptr);
    // Unlike the window counter, this one includes the failed attempt.
    EXPECT_EQ(os.fontsCreated.size(), 2u);
}

// --- the animation -----------------------------------------------------------------

TEST_F(UiFixture, AnimationPlaysTheClipResourceFromATemporaryFile) {
    // The library is registered in lower case but requested as MSVFW32.DLL; the fake has to match
    // names without regard to case, as Windows does.
    os.libraries["msvfw32.dll"]["MCIWndCreateA"] = reinterpret_cast<void*>(1);
    os.resources["AVI/112"] = {'R', 'I', 'F', 'F', 1, 2, 3};
    ensureProgressWindow(state.progress);
    startAnimation(state.progress);
    EXPECT_EQ(os.librariesLoaded, std::vector<std::string>{"MSVFW32.DLL"});
    std::string clip = state.progress.clipFile.c_str();
    // rfind from position 0 tests for a prefix; the rest of the temporary name is left open.
    EXPECT_EQ(clip.rfind("C:\\Temp\\KVB", 0), 0u);
    EXPECT_EQ(os.files[clip], (std::vector<uint8_t>{'R', 'I', 'F', 'F', 1, 2, 3}));
    EXPECT_EQ(os.animationsOpened, std::vector<std::string>{clip});
    EXPECT_EQ(os.animationPlays, 1);

    // A second start plays again but must not load the library or write the clip anew, or the
    // earlier temporary file would lose its owner and stay on disk.
    startAnimation(state.progress);   // library and file are reused
    EXPECT_EQ(os.librariesLoaded.size(), 1u);
    EXPECT_EQ(os.tempFileCounter, 1);
    EXPECT_EQ(os.animationPlays, 2);
}

TEST_F(UiFixture, WithoutUsableVideoPlaybackThereIsNoAnimation) {
    struct Case {
        const char* name;
        bool libraryPresent, exportPresent;
    } cases[] = {{"no library", false, false}, {"no MCIWndCreateA", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os.libraries.clear();
        // The library is there, but with another export than the one the animation needs.
        if (c.libraryPresent) os.libraries["msvfw32.dll"]["MCIWndOpen"] = reinterpret_cast<void*>(1);
        ensureProgressWindow(state.progress);
        startAnimation(state.progress);
        // The clip is written only after the export has been found, so no temporary file is
        // created in either case.
        EXPECT_TRUE(state.progress.clipFile.empty());
        EXPECT_TRUE(os.animationsOpened.empty());
        EXPECT_EQ(state.progress.videoLibrary.get() != nullptr, c.libraryPresent);   // stays loaded
        // Releases the library that the second case leaves loaded.
        closeProgressUi(state.progress);
    }
}

// No AVI resource is set up here. The temporary file is created all the same, stays empty and is
// handed to the player; the lack of a clip is not treated as an error.
TEST_F(UiFixture, AMissingClipResourceStillOpensTheNamedFile) {
    os.libraries["msvfw32.dll"]["MCIWndCreateA"] = reinterpret_cast<void*>(1);
    ensureProgressWindow(state.progress);
    startAnimation(state.progress);
    ASSERT_FALSE(state.progress.clipFile.empty());
    EXPECT_TRUE(os.files[state.progress.clipFile.c_str()].empty());
    EXPECT_EQ(os.animationsOpened.size(), 1u);
}

TEST_F(UiFixture, AWindowWithoutTheAnimationControlIsLeftAlone) {
    os.libraries["msvfw32.dll"]["MCIWndCreateA"] = reinterpret_cast<void*>(1);
    // The control is looked for after the clip has been written, so clipFile is set although
    // nothing is opened. Closing then has a file to delete even when no animation ran.
    os.animationControlPresent = false;
    ensureProgressWindow(state.progress);
    startAnimation(state.progress);
    EXPECT_FALSE(state.progress.clipFile.empty());
    EXPECT_TRUE(os.animationsOpened.empty());
}

}  // namespace
}  // namespace vexa
