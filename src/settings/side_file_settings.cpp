// The side configuration file as a source of settings: the same keys, buffer
// limits and defaults for every setting that a ConfigBlock stores, and the
// side file's own keys.

#include "settings/side_file_settings.h"

#include <cstdio>
#include <cstring>

#include "format/setting_keys.h"
#include "settings/quiet_switch.h"

namespace vexa {

namespace {

constexpr size_t kWorkTextSize = 128;             // the one work text of the start-up keys
constexpr size_t kLanguageEntryLimit = 520;       // prompt and first entry
constexpr size_t kFurtherLanguageLimit = 256;     // a "Language%d" value
constexpr size_t kArgumentsLimit = 256;           // "CmdLine" as msiexec's default arguments
constexpr size_t kProgramLimit = 256;             // a runtime program's path

size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

// The key names and defaults come from the one registry of keys. The
// lookups are made at compile time, so the stub holds only the literals it
// uses, not the registry's table.
consteval const char* keyName(Setting setting) { return nameOf(setting); }
consteval const char* textDefaultOf(Setting setting) { return keyOf(setting).textDefault; }
consteval int numberDefaultOf(Setting setting) { return keyOf(setting).numberDefault; }

// By RuntimeKind: the program (or URL) of the runtime, and its download size.
consteval const char* programKey(RuntimeKind kind) { return nameOf(runtimeSettingsOf(kind).sideProgram); }
consteval const char* sizeKey(RuntimeKind kind) { return nameOf(runtimeSettingsOf(kind).size); }
constexpr const char* kProgramKeys[] = {programKey(RuntimeKind::Runtime9X), programKey(RuntimeKind::RuntimeNT),
                                        programKey(RuntimeKind::RuntimeDotNet),
                                        programKey(RuntimeKind::RuntimeDotNetUpdate)};
constexpr const char* kSizeKeys[] = {sizeKey(RuntimeKind::Runtime9X), sizeKey(RuntimeKind::RuntimeNT),
                                     sizeKey(RuntimeKind::RuntimeDotNet), sizeKey(RuntimeKind::RuntimeDotNetUpdate)};

// By SettingText; null: the side file has no such text.
constexpr const char* kTextKeys[] = {
    keyName(Setting::AdminError), keyName(Setting::ExistError), keyName(Setting::SpaceError), keyName(Setting::CRCError),
    keyName(Setting::Reboot), keyName(Setting::Internet), keyName(Setting::MinVerMessage),
    keyName(Setting::CmdLine), nullptr, keyName(Setting::ProductFile), keyName(Setting::VexaInitLangPrompt), keyName(Setting::VexaInitLangDefault), keyName(Setting::ProductName),
};
static_assert(sizeof kTextKeys / sizeof kTextKeys[0] == static_cast<size_t>(SettingText::FullProductName) + 1);

consteval const char* launcherTextKey(int which) { return keyName(settingOf(static_cast<LauncherText>(which))); }
constexpr const char* kLauncherTextKeys[] = {
    launcherTextKey(0), launcherTextKey(1), launcherTextKey(2), launcherTextKey(3), launcherTextKey(4),
    launcherTextKey(5), launcherTextKey(6), launcherTextKey(7), launcherTextKey(8), launcherTextKey(9),
    launcherTextKey(10), launcherTextKey(11), launcherTextKey(12), launcherTextKey(13), launcherTextKey(14),
};
static_assert(sizeof kLauncherTextKeys / sizeof kLauncherTextKeys[0] == kLauncherTextCount);

consteval const char* prerequisiteKeyName(int which) { return keyName(settingOf(static_cast<PrerequisiteKey>(which))); }
// Every key of an entry but StreamSize, which only a payload has.
constexpr const char* kPrerequisiteKeys[] = {
    prerequisiteKeyName(0), prerequisiteKeyName(1), prerequisiteKeyName(2), prerequisiteKeyName(3),
    prerequisiteKeyName(4), prerequisiteKeyName(5), prerequisiteKeyName(6), prerequisiteKeyName(7),
    prerequisiteKeyName(8), prerequisiteKeyName(9), prerequisiteKeyName(10),
};
static_assert(sizeof kPrerequisiteKeys / sizeof kPrerequisiteKeys[0] == static_cast<int>(PrerequisiteKey::StreamSize));

// The buffer limit of a text key; the others fill the caller's buffer.
size_t textLimit(SettingText which, size_t capacity) {
    if (which == SettingText::DefaultArguments) return smaller(capacity, kArgumentsLimit);
    if (which == SettingText::LanguagePrompt || which == SettingText::FirstLanguage)
        return smaller(capacity, kLanguageEntryLimit);
    return capacity;
}

}  // namespace

bool sideConfigurationPath(const char* modulePath, char* iniPath, size_t capacity) {
    if (capacity) iniPath[0] = '\0';
    const char* dot = std::strrchr(modulePath, '.');
    if (!dot) return false;
    size_t stem = static_cast<size_t>(dot - modulePath);
    if (stem + sizeof(".ini") > capacity) return false;
    std::memcpy(iniPath, modulePath, stem);
    copyText(iniPath + stem, capacity - stem, ".ini");
    return true;
}

size_t SideFileSettings::readText(const char* key, const char* fallback, char* buffer, size_t capacity) {
    return profiles_->readProfileText(iniPath_, kSettingsSection, key, fallback, buffer, capacity);
}

size_t SideFileSettings::readText(const char* key, char* buffer, size_t capacity) {
    return readText(key, "", buffer, capacity);
}

int SideFileSettings::readNumber(const char* key, int fallback) {
    return profiles_->readProfileInt(iniPath_, kSettingsSection, key, fallback);
}

bool SideFileSettings::read(Registry& profiles, const char* modulePath) {
    profiles_ = &profiles;
    values_ = ConfigBlock{};
    // Only these are set by some keys and left by others.
    programNamed9XField_ = programNamedNTField_ = false;
    options_ = PayloadOptions{};
    unreadablePins_ = 0;
    for (int32_t& size : downloadSizes_) size = 0;
    // A launcher path without "." names no side file: there is nothing to
    // install, exactly as when the file is missing.
    if (!sideConfigurationPath(modulePath, iniPath_, sizeof iniPath_)) return false;
    char work[kWorkTextSize];
    readText(keyName(Setting::RuntimeUpdateVersion), work, sizeof work);
    if (work[0] == '\0') readText(keyName(Setting::RuntimeVersion), work, sizeof work);
    RequiredVersion required = parseRequiredVersion(work);
    values_.requiredVersionMS = required.ms;
    values_.requiredVersionLS = required.ls;
    readFontBlock();
    readRuntimeKeys();
    readText(keyName(Setting::ProductCode), values_.productCode.buffer(), values_.productCode.capacity());
    readText(keyName(Setting::ProductVersion), values_.productVersion.buffer(), values_.productVersion.capacity());
    readText(keyName(Setting::TransformMSI), values_.transformMSI.buffer(), values_.transformMSI.capacity());
    removePrevious_ = readNumber(keyName(Setting::RemovePrevious), 0) == 1;
    char first[kFurtherLanguageLimit];
    numberedText(NumberedText::FurtherLanguage, 1, first, sizeof first);
    values_.lengthTable[kFurtherLanguageCount] = first[0] != '\0' ? 1 : 0;
    values_.delayReboot = static_cast<uint8_t>(readNumber(keyName(Setting::DelayReboot), 0));
    readOptions();
    readLauncherTexts();
    readPrerequisites();
    return !values_.productCode.empty() && !values_.productVersion.empty();
}

// CharFont \0 ProductName \0 VexaInitPrefix "Vexa Installation" VexaInitSuffix \0,
// each string cut so that the three always fit the 256-byte block.
void SideFileSettings::readFontBlock() {
    char* block = values_.fontBlock;
    const size_t capacity = sizeof values_.fontBlock;
    readText(keyName(Setting::CharFont), textDefaultOf(Setting::CharFont), block, capacity - 2);
    uint8_t* table = values_.lengthTable;
    table[kCharSet] = static_cast<uint8_t>(readNumber(keyName(Setting::CharSet), 0));
    table[kCharSize] = static_cast<uint8_t>(readNumber(keyName(Setting::CharSize), numberDefaultOf(Setting::CharSize)));
    if (readNumber(keyName(Setting::VexaInitLangAlwaysPrompt), 0) != 0) table[kCharSize] |= kAlwaysAskLanguageBit;

    // Each key is read as into the 128-byte work text, and cut further to
    // the room that the block has left.
    size_t used = std::strlen(block) + 1;
    readText(keyName(Setting::ProductName), block + used, smaller(kWorkTextSize, capacity - used - 1));
    used += std::strlen(block + used) + 1;
    char* caption = block + used;
    const size_t room = capacity - used;
    readText(keyName(Setting::VexaInitPrefix), textDefaultOf(Setting::VexaInitPrefix), caption, smaller(kWorkTextSize, room));
    appendText(caption, room, "Vexa Installation");
    size_t length = std::strlen(caption);
    readText(keyName(Setting::VexaInitSuffix), textDefaultOf(Setting::VexaInitSuffix), caption + length, smaller(kWorkTextSize, room - length));
}

// Into the options record's form, so that one lookup serves both sources:
// every text for every language (0) and for each language of the list.
void SideFileSettings::readLauncherTexts() {
    char key[40];
    char text[kMaxLauncherTextLength + 1];
    for (int number = 0; number <= 255; ++number) {
        if (number > 0 && !numberedText(NumberedText::FurtherLanguage, number, text, sizeof text)) return;
        for (int which = 0; which < kLauncherTextCount; ++which) {
            std::snprintf(key, sizeof key, number ? "%s%d" : "%s", kLauncherTextKeys[which], number);
            const size_t length = readText(key, text, sizeof text);
            if (length > 0 && text[0] != '\0')
                addLauncherText(options_, static_cast<LauncherText>(which), static_cast<uint8_t>(number), text,
                                std::strlen(text));
        }
    }
}

// Entries from 1 up to the first without a name, into the options
// record's form like the launcher texts.
void SideFileSettings::readPrerequisites() {
    char key[40];
    char text[kMaxLauncherTextLength + 1];
    for (int number = 1; number <= kMaxPrerequisites; ++number) {
        for (int which = 0; which < static_cast<int>(PrerequisiteKey::StreamSize); ++which) {
            std::snprintf(key, sizeof key, "%s%d", kPrerequisiteKeys[which], number);
            readText(key, text, sizeof text);
            if (text[0] == '\0' && which == static_cast<int>(PrerequisiteKey::Name)) return;
            if (text[0] != '\0')
                addPrerequisiteText(options_, static_cast<uint8_t>(which), static_cast<uint8_t>(number), text,
                                    std::strlen(text));
        }
    }
}

void SideFileSettings::readRuntimeKeys() {
    char work[kWorkTextSize];
    readText(keyName(Setting::CmdLine), work, sizeof work);
    quietByDefault_ = hasQuietSwitch(work);
    for (int kind = 0; kind < 4; ++kind) {
        readText(kProgramKeys[kind], work, sizeof work);
        if (work[0] != '\0') {
            // The 9x field also holds the .NET update, the NT field the framework.
            bool nineXField = kind == static_cast<int>(RuntimeKind::Runtime9X) ||
                              kind == static_cast<int>(RuntimeKind::RuntimeDotNetUpdate);
            (nineXField ? programNamed9XField_ : programNamedNTField_) = true;
            if (kind == static_cast<int>(RuntimeKind::RuntimeDotNet)) values_.dotNetMode = true;
        }
        // A size key that is missing or empty leaves the size at 0.
        readText(kSizeKeys[kind], work, sizeof work);
        if (work[0] != '\0') downloadSizes_[kind] = parseDecimal(work);
    }
}

// The keys that a payload keeps in its options record, into the record's form.
void SideFileSettings::readOptions() {
    for (const StoredKey& key : kOptionFlagKeys)
        options_.flags = withOptionFlag(options_.flags, 1u << key.option, key.numberDefault, readNumber(key.name, key.numberDefault));
    char work[kWorkTextSize];
    for (const StoredKey& key : kOptionFieldKeys) {
        const bool folder = key.option == kLogFolderField;
        readText(key.name, folder ? options_.logFolder : work, folder ? sizeof options_.logFolder : sizeof work);
        if (folder || work[0] == '\0') continue;
        // A runtime's pin. One that is no 64 hex digits still pins: no file
        // matches it, so a mistyped pin refuses the download instead of
        // dropping the check.
        const uint32_t kind = key.option - kRuntimePinField;
        options_.pinned = static_cast<uint8_t>(options_.pinned | 1 << kind);
        if (!parseSha256Hex(work, options_.pins[kind])) unreadablePins_ = static_cast<uint8_t>(unreadablePins_ | 1 << kind);
    }
}

void SideFileSettings::text(SettingText which, char* buffer, size_t capacity) {
    const char* key = kTextKeys[static_cast<int>(which)];
    if (!key) {
        copyText(buffer, capacity, "");
        return;
    }
    readText(key, buffer, textLimit(which, capacity));
}

bool SideFileSettings::numberedText(NumberedText which, int number, char* buffer, size_t capacity) {
    const bool language = which == NumberedText::FurtherLanguage;
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", language ? keyName(Setting::Language) : keyName(Setting::LanguageFile), number);
    readText(key, buffer, language ? smaller(capacity, kFurtherLanguageLimit) : capacity);
    return capacity > 0 && buffer[0] != '\0';
}

RuntimeOffer SideFileSettings::runtime(RuntimeKind kind) {
    RuntimeOffer offer;
    bool nineXField = kind == RuntimeKind::Runtime9X || kind == RuntimeKind::RuntimeDotNetUpdate;
    offer.programNamed = nineXField ? programNamed9XField_ : programNamedNTField_;
    // The size key tells a download: a program is never that small.
    offer.downloadSize = downloadSizes_[static_cast<int>(kind)];
    offer.downloaded = offer.downloadSize > 1;
    return offer;
}

bool SideFileSettings::runtimeLocation(RuntimeKind kind, char* buffer, size_t capacity) {
    readText(kProgramKeys[static_cast<int>(kind)], buffer, smaller(capacity, kProgramLimit));
    return true;
}

bool SideFileSettings::runtimeSwitches(const char* fallback, char* buffer, size_t capacity) {
    readText(keyName(Setting::InstMsiCmdLine), fallback, buffer, capacity);
    return true;
}

}  // namespace vexa
