// The comparison of a typed password with the stored, scrambled one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fake_os/fake_os.h"
#include "password/password.h"
#include "launcher/launch_sequence.h"
#include "format/scramble.h"

namespace vexa {
namespace {

// A state whose block stores password the way vexapack does.
std::unique_ptr<Launch> LockedWith(const std::string& password) {
    static test::FakeOs os;
    auto state = std::make_unique<Launch>(os);
    state->usePayloadSettings();
    ConfigBlock& block = state->payloadSettings.block();
    block.lengthTable[kPasswordLength] = static_cast<uint8_t>(password.size() + 1);
    std::memcpy(block.storedPassword, password.data(), password.size());
    int32_t generator = kScrambleSeed;
    scramblePassword(generator, block.storedPassword, static_cast<int32_t>(password.size()));
    return state;
}

bool Typed(Launch& state, const std::string& text) {
    std::snprintf(state.password.typedText, sizeof state.password.typedText, "%s", text.c_str());
    return typedPasswordMatches(state.password);
}

TEST(PasswordCheck, OnlyAsciiLettersIgnoreCase) {
    struct Case {
        const char* stored;
        const char* typed;
        bool matches;
    };
    const Case cases[] = {
        {"SECRET", "SECRET", true},
        {"SECRET", "secret", true},
        {"SECRET", "SeCrEt", true},
        {"secret", "SECRET", true},       // the stored form is upper-cased too
        {"SECRET", "SECRES", false},
        {"SECRET", "SECRE", false},       // one short
        {"SECRET", "SECRETS", false},     // one long
        {"A1-B_2", "a1-b_2", true},
        {"A[B", "a{b", false},            // '{' is not a letter: stays 0x7B
        {"\xC4" "B", "\xE4" "b", false},  // bytes of 128 and more are compared as typed
        {"\xE4" "B", "\xE4" "b", true},
        {"X", "x", true},
    };
    for (const Case& c : cases) {
        auto state = LockedWith(c.stored);
        EXPECT_EQ(Typed(*state, c.typed), c.matches) << c.stored << " / " << c.typed;
    }
}

TEST(PasswordCheck, GeneratorIsLeftWhereThePasswordTookIt) {
    // Five characters: one word and one tail byte, so two steps past the seed.
    auto state = LockedWith("ABCDE");
    ASSERT_TRUE(Typed(*state, "abcde"));
    int32_t expected = kScrambleSeed;
    nextScrambleValue(expected);
    nextScrambleValue(expected);
    EXPECT_EQ(state->streams.scrambleState, expected);

    // A wrong password of the right length also runs from the seed.
    state->streams.scrambleState = 77;
    EXPECT_FALSE(Typed(*state, "abcdf"));
    EXPECT_EQ(state->streams.scrambleState, expected);
}

TEST(PasswordCheck, WrongLengthDoesNotTouchTheGenerator) {
    auto state = LockedWith("ABCDE");
    state->streams.scrambleState = 77;
    EXPECT_FALSE(Typed(*state, "abcd"));
    EXPECT_FALSE(Typed(*state, "abcdef"));
    EXPECT_FALSE(Typed(*state, ""));
    EXPECT_EQ(state->streams.scrambleState, 77);
    EXPECT_STREQ(state->password.typedText, "") << "an untouched text is left for the caller's wipe";
}

TEST(PasswordCheck, LongestPasswordFitsTheBuffers) {
    std::string password(254, 'Q');
    auto state = LockedWith(password);
    EXPECT_TRUE(Typed(*state, std::string(254, 'q')));
    EXPECT_FALSE(Typed(*state, std::string(255, 'q')));
}

TEST(PasswordCheck, WipeClearsTheWholeBuffer) {
    auto state = LockedWith("ABC");
    std::memset(state->password.typedText, 'z', sizeof state->password.typedText);
    wipeTypedPassword(state->password);
    for (char c : state->password.typedText) ASSERT_EQ(c, '\0');
}

}  // namespace
}  // namespace vexa
