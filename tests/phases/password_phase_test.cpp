// The password phase: the dialog comes back until the password matches;
// Cancel ends the run with exit code 1; the typed text never stays in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "fake_os/fake_os.h"
#include "launcher/launch_sequence.h"
#include "password/password.h"
#include "run/stream_extraction.h"
#include "format/scramble.h"

namespace vexa::test {
namespace {

WindowHandle const kDialog = reinterpret_cast<WindowHandle>(0x109);

// Plays the user for runPasswordPhase: the constructor puts the scrambled password into the
// payload block, and onDialog answers each showing with the next entry of attempts. The handler
// captures this, so a fixture must not be copied or moved once built.
struct PasswordPhase {
    FakeOs os;
    // Launch is built from os, and members are initialised in the order of declaration, so os has
    // to stay declared above state.
    std::unique_ptr<Launch> state = std::make_unique<Launch>(os);
    struct Attempt {
        std::string typed;
        uintptr_t button;
    };
    std::deque<Attempt> attempts;
    std::vector<std::string> textsSeenByCheck;

    explicit PasswordPhase(const std::string& password) {
        state->usePayloadSettings();
        ConfigBlock& block = state->payloadSettings.block();
        // The entry counts one byte more than the password: "KEY" is entered as 4.
        block.lengthTable[kPasswordLength] = static_cast<uint8_t>(password.size() + 1);
        std::memcpy(block.storedPassword, password.data(), password.size());
        // Scrambling runs on a local generator, so the setup leaves streams.scrambleState alone,
        // whose final value a test compares.
        int32_t generator = kScrambleSeed;
        scramblePassword(generator, block.storedPassword, static_cast<int32_t>(password.size()));
        buildCrcTable(state->streams);
        os.onDialog = [this](DialogId id) -> intptr_t {
            EXPECT_EQ(id, kPasswordDialog);
            // Every attempt starts from a wiped text.
            EXPECT_EQ(std::string(state->password.typedText), "");
            state->password.opened(kDialog);
            // A phase that asks more often than the test scripted gets Cancel here, so it ends
            // with Next::Stop instead of showing the dialog forever.
            if (attempts.empty()) return kAnswerCancel;
            Attempt attempt = attempts.front();
            attempts.pop_front();
            os.editTexts[kPasswordEdit] = attempt.typed;
            // The high word 0x0300 is the notification code and the low word the control's id. A
            // mere change of the text must not count as a handled button.
            EXPECT_FALSE(passwordDialogCommand(state->password, kDialog, 0x03000000u | kPasswordEdit));  // EN_CHANGE
            // Filled only after the change notice, so the empty text expected below has to come
            // from the button's command.
            os.controlTexts[kPasswordEdit] = attempt.typed;   // the edit control's own copy
            EXPECT_TRUE(passwordDialogCommand(state->password, kDialog, attempt.button));
            EXPECT_EQ(os.controlTexts[kPasswordEdit], "") << "the edit control still holds the text";
            // The button's command must have ended the dialog by now, because back() needs at
            // least one recorded result.
            return os.dialogResults.back();
        };
    }
};

TEST(PasswordPhase, WrongTextsBringTheDialogBackUntilTheMatch) {
    PasswordPhase t("OPEN SESAME");
    // The refused texts are one character too long, wrong in the last character, and empty. "Open
    // Sesame" then matches "OPEN SESAME", so the comparison ignores case.
    t.attempts = {{"open sesame!", kAnswerOk}, {"open sesamx", kAnswerOk}, {"", kAnswerOk},
                  {"Open Sesame", kAnswerOk}};
    EXPECT_EQ(runPasswordPhase(t.state->password), Next::Continue);
    EXPECT_EQ(t.os.dialogsShown.size(), 4u);
    EXPECT_TRUE(t.os.boxes.empty()) << "a refused password is not reported";
    // Looks at the whole buffer, since a NUL at the front could hide typed characters behind it.
    for (char c : t.state->password.typedText) ASSERT_EQ(c, '\0');
    // The generator stands where eleven characters took it: 2 words and 3 tail bytes.
    int32_t expected = kScrambleSeed;
    // 11 = 2 * 4 + 3, so one good pass draws 2 + 3 = 5 values. The three refused attempts must
    // leave no extra steps behind.
    for (int i = 0; i < 5; ++i) nextScrambleValue(expected);
    EXPECT_EQ(t.state->streams.scrambleState, expected);
    EXPECT_TRUE(t.state->streams.crc.built);
}

TEST(PasswordPhase, AWrongPasswordShowsTheNoticeInThePromptsPlaceInTheRunsLanguage) {
    struct Case {
        bool texts;
        const char* caption;   // "" : the template's
        const char* prompt;
        const char* notice;
    } cases[] = {
        {false, "", "", ""},
        {true, "Kennwort", "Kennwort eingeben", "Falsches Kennwort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts);
        PasswordPhase t("SESAME");
        PayloadOptions& options = t.state->payloadSettings.options();
        auto add = [&](LauncherText which, uint8_t language, const std::string& text) {
            addLauncherText(options, which, language, text.data(), text.size());
        };
        if (c.texts) {
            add(LauncherText::PasswordCaption, 2, "Kennwort");
            add(LauncherText::PasswordPrompt, 0, "Kennwort eingeben");
            add(LauncherText::PasswordNotice, 2, "Falsches Kennwort");
            add(LauncherText::PasswordNotice, 1, "of another language");
        }
        // With index 2, texts filed under 2 and under 0 are shown, while the notice filed under 1
        // must not displace the one under 2.
        t.state->run.languageIndex = 2;
        std::vector<std::string> seen;
        t.attempts = {{"wrong", kAnswerOk}, {"sesame", kAnswerOk}};
        // Keeps the fixture's handler, which the wrapper below still calls to play the attempt
        // before it records the controls.
        auto open = t.os.onDialog;
        t.os.onDialog = [&](DialogId id) {
            // Emptied before each showing, so count() below tells whether this showing touched the
            // notice, not an earlier one.
            t.os.controlsVisible.clear();
            const intptr_t result = open(id);
            seen.push_back(t.os.progressCaption + "|" + t.os.controlTexts[kPasswordPrompt] + "|" +
                           t.os.controlTexts[kPasswordNotice] + "|" +
                           (t.os.controlsVisible.count(kPasswordNotice) ? "notice shown" : "prompt shown"));
            return result;
        };
        EXPECT_EQ(runPasswordPhase(t.state->password), Next::Continue);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], std::string(c.caption) + "|" + c.prompt + "||prompt shown");
        EXPECT_EQ(seen[1], std::string(c.caption) + "|" + c.prompt + "|" + c.notice + "|notice shown");
        EXPECT_FALSE(t.os.controlsVisible[kPasswordPrompt]);
    }
}

TEST(PasswordPhase, CancelEndsWithExitCodeOneAndReleasesFontAndCrcTable) {
    PasswordPhase t("KEY");
    FontHandle font = reinterpret_cast<FontHandle>(0x77);
    t.state->progress.font.reset(t.state->os, font);
    // The second attempt types the right password, yet Cancel decides: the match must not let the
    // run continue.
    t.attempts = {{"wrong", kAnswerOk}, {"key", kAnswerCancel}};   // typed, then Cancel
    EXPECT_EQ(runPasswordPhase(t.state->password), Next::Stop);
    EXPECT_EQ(t.state->run.exitCode, kExitFailed);
    EXPECT_EQ(t.os.fontsDeleted, std::vector<FontHandle>{font});
    EXPECT_EQ(t.state->progress.font.get(), nullptr);
    EXPECT_FALSE(t.state->streams.crc.built);
    for (char c : t.state->password.typedText) ASSERT_EQ(c, '\0');
}

TEST(PasswordPhase, DialogThatCannotBeCreatedEndsTheRunInsteadOfLooping) {
    PasswordPhase t("KEY");
    int calls = 0;
    // -1 is the dialog function's failure result. After three of them the handler cancels, so a
    // phase that retries fails the count below instead of hanging the test.
    t.os.onDialog = [&](DialogId) -> intptr_t { return ++calls > 3 ? kAnswerCancel : -1; };
    EXPECT_EQ(runPasswordPhase(t.state->password), Next::Stop);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.state->run.exitCode, kExitFailed);
}

TEST(PasswordPhase, OverlongTypedTextIsCutToTheBuffer) {
    PasswordPhase t("KEY");
    // 400 characters are refused like any wrong text, and the second showing still accepts the
    // right password.
    t.attempts = {{std::string(400, 'k'), kAnswerOk}, {"key", kAnswerOk}};
    EXPECT_EQ(runPasswordPhase(t.state->password), Next::Continue);
    EXPECT_EQ(t.os.dialogsShown.size(), 2u);
}

}  // namespace
}  // namespace vexa::test
