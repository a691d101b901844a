// PlanReader's text keys: the dialog's font block, the message texts and the
// password, each stored in the setup's code page.

#include <string>

#include "pack/plan_reader.h"
#include "format/payload_options.h"
#include "format/scramble.h"
#include "pack_error.h"

namespace vexapack {

using vexa::Setting;

namespace {

// The launcher fills ExistError's places with five texts; anything but
// "%s" (and "%%") there would read arguments that do not exist.
void checkExistErrorFormat(const std::string& text) {
    // Counts the %s places left to right. In "%%s" the pair is a percent sign and the s plain
    // text, so it counts 0.
    int places = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // A lone % at the end gets '\0' here and is refused like any other unknown place.
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == 's') ++places;
        else if (next != '%')
            throw PackError(keyName(Setting::ExistError) +
                            ": only %s places (and %% for a percent sign) may stand in the text");
        // Steps over the second character of the pair, so that the second % of "%%" does not start
        // a new place.
        ++i;
    }
    if (places > 5) throw PackError(keyName(Setting::ExistError) + ": at most five %s places are filled");
}

}  // namespace

// Needs productName_, which readProduct sets already converted to the setup's code page.
void PlanReader::readDialog() {
    const std::string font = shown(Setting::CharFont);
    record().lengthTable[vexa::kCharSet] = static_cast<uint8_t>(number(Setting::CharSet));
    // Character size and the always-ask flag share this byte: the size is assigned first, since
    // assigning it later would wipe the flag bit.
    uint8_t& size = record().lengthTable[vexa::kCharSize];
    size = static_cast<uint8_t>(number(Setting::CharSize));
    if (number(Setting::VexaInitLangAlwaysPrompt) != 0) size |= vexa::kAlwaysAskLanguageBit;
    // Prefix and suffix are joined without a space, so any gap must be part of their own text.
    const std::string caption = shown(Setting::VexaInitPrefix) + "Vexa Installation" + shown(Setting::VexaInitSuffix);
    block().fontBlock(font, productName_, caption);
}

void PlanReader::readMessages() {
    std::string existError;
    for (int i = 0; i < vexa::kMessagePartCount; ++i) {
        const std::string message = shown(vexa::settingStoredIn(vexa::messageField(i)));
        block().text(vexa::messageField(i), message);
        // Kept as stored, so that the places are checked after the loop in the same bytes the
        // block holds.
        if (vexa::messageField(i) == vexa::BlockField::ExistError) existError = message;
    }
    checkExistErrorFormat(existError);
}

// Each text for every language in the setup's code page, and Language<n>'s
// own in the code page of its first LANGID, which is the one its users'
// Windows shows ANSI text in.
void PlanReader::readLauncherTexts() {
    // readLanguages must have filled furtherLanguages by now. Number 0 stands for the keys without
    // a number: two further languages give the rounds 0, 1 and 2. The bound of 255 keeps n within
    // the uint8_t it is stored in.
    const size_t languages = block().furtherLanguages.size();
    for (size_t n = 0; n <= languages && n <= 255; ++n) {
        const int entryCodePage = n ? codePageOfLanguageEntry(ini_.text(numbered(Setting::Language, n))) : 0;
        // An entry that yields no code page (0) falls back to the setup's own, as round 0 does.
        const int codePage = entryCodePage != 0 ? entryCodePage : codePage_;
        for (int which = 0; which < vexa::kLauncherTextCount; ++which) {
            const vexa::LauncherText text = static_cast<vexa::LauncherText>(which);
            const std::string key = n ? numbered(vexa::settingOf(text), n) : keyName(vexa::settingOf(text));
            const std::string value = ini_.text(key);
            if (value.empty()) continue;
            const std::string stored = toCodePage(value, codePage, key);
            warnAboutNineX(key, value, codePage);
            if (stored.size() > vexa::kMaxLauncherTextLength)
                throw PackError(key + ": " + std::to_string(stored.size()) + " bytes, at most " +
                                std::to_string(vexa::kMaxLauncherTextLength) + " fit");
            if (stored.find('\0') != std::string::npos) throw PackError(key + ": holds a NUL character");
            // The prerequisites go into this same plan_.options, so both draw on its room.
            if (!vexa::addLauncherText(plan_.options, text, static_cast<uint8_t>(n), stored.data(), stored.size()))
                throw PackError(key + ": the launcher's texts take more than " +
                                std::to_string(vexa::kMaxLauncherTextsLength) + " bytes together");
        }
    }
}

// Without a password nothing changes: locked_ stays false and no stream is marked. Otherwise the
// streams must already be in the plan, since only those present are marked.
void PlanReader::readPassword() {
    std::string password = shown(Setting::Password);
    if (password.empty()) return;
    const vexa::KeyInfo& key = vexa::keyOf(Setting::Password);
    // Measured after conversion, on the bytes that would be stored.
    if (password.size() > static_cast<size_t>(key.high))
        throw PackError(keyName(Setting::Password) + ": " + std::to_string(password.size()) + " bytes, at most " +
                        std::to_string(key.high) + " fit");
    int32_t state = vexa::kScrambleSeed;
    // Scrambles in place and advances state, so the block below receives the scrambled bytes; the
    // advanced state is kept in the plan for scrambling to continue from.
    vexa::scramblePassword(state, password.data(), static_cast<int32_t>(password.size()));
    block().password(password);
    locked_ = true;
    plan_.scrambleStateAfterPassword = state;
    // Sets the mark on package streams and clears it on the others.
    for (StreamFile& stream : plan_.streams)
        stream.scrambled = stream.id.kind == StreamKind::Package;
}

}  // namespace vexapack
