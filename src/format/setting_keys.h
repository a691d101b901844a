#pragma once
// The keys of section "VexaInstaller": each key once, with where its value
// goes, what kind of value it is, its limits and who reads it (the launcher
// from its side configuration file, vexapack from the author's INI file).
// The help texts of vexapack live apart (setting_help.h), so a launcher that
// looks up a key name links none of them.
//
// Plain constexpr data: keyOf(Setting::CmdLine).name folds to the literal.

#include <cstdint>

#include "format/block_fields.h"
#include "format/payload_options.h"
#include "format/prerequisite.h"

namespace vexa {

constexpr char kSettingsSection[] = "VexaInstaller";

// In the order of vexapack's key list.
enum class Setting : uint8_t {
    ProductName, ProductCode, ProductVersion,
    PackageFile, PackageFileName, PackageLocation, ProductFile, TransformMSI,
    CmdLine, DelayReboot, ExpectedFileSize, Password,
    RuntimeVersion, RuntimeUpdateVersion,
    // per RuntimeKind, in its order
    Runtime9XFile, RuntimeNTFile, RuntimeDotNetFile, RuntimeDotNetUpdateFile,
    Runtime9XUrl, RuntimeNTUrl, RuntimeDotNetUrl, RuntimeDotNetUpdateUrl,
    RuntimeSize9X, RuntimeSizeNT, RuntimeSizeDotNet, RuntimeSizeDotNetUpdate,
    Runtime9X, RuntimeNT, RuntimeDotNet, RuntimeDotNetUpdate,
    Runtime9XSha256, RuntimeNTSha256, RuntimeDotNetSha256, RuntimeDotNetUpdateSha256,
    CharFont, CharSet, CharSize, CodePage, VexaInitPrefix, VexaInitSuffix,
    VexaInitLangPrompt, VexaInitLangDefault, Language, TransformFile, LanguageFile, VexaInitLangAlwaysPrompt,
    // the message texts after CmdLine, in stored order
    AdminError, ExistError, SpaceError, CRCError, Reboot, Internet, MinVerMessage,
    RemovePrevious, InstMsiCmdLine,
    // the launcher's own texts, in the order of LauncherText
    VexaInitCaption, VexaInitProgressText, VexaInitDownloadText, VexaPasswordCaption, VexaPasswordPrompt,
    VexaPasswordWrong, VexaInitLangCaption, VexaInitLangOk, VexaInitLangCancel,
    VexaPasswordLabel, VexaPasswordOk, VexaPasswordCancel, VexaInitCancel, VexaInitPrerequisiteText,
    PrerequisiteError,
    InstallerExitCode,
    // the packed file's identity: its manifest, version resource and icon
    ExecutionLevel, CompanyName, FileDescription, LegalCopyright, OriginalFilename, InternalName, Icon,
    Log, LogFolder,
    UnattendedKeepExisting,
    // a prerequisite entry's keys, numbered, in the order of PrerequisiteKey
    Prerequisite, PrerequisiteFile, PrerequisiteUrl, PrerequisiteSize, PrerequisiteHash, PrerequisiteCheck,
    PrerequisiteVersion, PrerequisiteArchitecture, PrerequisiteArgs, PrerequisiteQuietArgs, PrerequisiteExitCodes,
    Count,
};

enum class KeyKind : uint8_t {
    Text,
    Number,      // a decimal in [low, high]
    Flag,        // a decimal compared with 0 (or 1)
    File,        // a path, packed by vexapack
    Url,         // an http:// URL
    FileOrUrl,   // side file: a program or package beside the launcher, or an http:// URL
    Version,     // major.minor.build.revision
    Sha256,      // 64 hex digits
};

// Where a payload keeps a key's value. Every reader and writer of a
// payload's settings (the side-file reader, vexapack's plan, its read-back
// and inspect) walks these, so a row is all a new key of the options record
// needs.
enum class KeyStore : uint8_t {
    None,          // no place of its own: packed as a stream, written into the resources, or side file only
    Block,         // the ConfigBlock field of column `field`
    OptionFlag,    // the options record's flag `option`, set when the value is not the row's default (0 or 1)
    OptionField,   // the options record's field `option` (kRuntimePinField + the RuntimeKind for a pin)
    LauncherText,  // the options record's LauncherText `option`, for every language and per language
    Prerequisite,  // the options record's prerequisite value `option` (PrerequisiteKey), per entry number
};

// Who reads a key.
enum KeyReader : uint8_t {
    kReadBySideFile = 1,    // the launcher, from the side configuration file
    kReadByVexapack = 2,    // vexapack, for a payload
    kReadByBoth = 3,
};

struct KeyInfo {
    Setting setting;
    const char* name;        // numbered keys: the stem ("Language" for Language1, Language2, ...)
    KeyKind kind;
    bool numbered;
    bool perLanguage;        // numbered, and the stem alone is the key too (the text for every language)
    uint8_t readBy;          // KeyReader bits
    // Where a payload keeps it. None: vexapack packs the file as a stream,
    // or the payload has no place for it.
    BlockField field;
    KeyStore store;
    uint32_t option;         // by store: the flag bit, the field id or the LauncherText
    int8_t lengthEntry;      // field LengthTable: the entry (LengthIndex); else -1
    // Number and Flag: the values vexapack accepts. Text: the most bytes
    // (0: it shares its field's bytes with other keys, as in the font block).
    int32_t low;
    int32_t high;
    int32_t numberDefault;
    const char* textDefault;
};

namespace key_rows {
constexpr KeyStore storeOf(BlockField field) { return field == BlockField::None ? KeyStore::None : KeyStore::Block; }
constexpr int32_t kInt32Min = -2147483647 - 1;
constexpr int32_t kInt32Max = 2147483647;

constexpr KeyInfo text(Setting setting, const char* name, uint8_t readBy, BlockField field,
                       const char* fallback = "") {
    const bool ownBytes = field != BlockField::None && field != BlockField::FontBlock;
    return {setting, name, KeyKind::Text, false, false, readBy, field, storeOf(field), 0, -1, 0,
            ownBytes ? static_cast<int32_t>(maxTextBytes(field)) : 0, 0, fallback};
}
constexpr KeyInfo number(Setting setting, const char* name, KeyKind kind, uint8_t readBy, BlockField field,
                         int8_t lengthEntry, int32_t low, int32_t high, int32_t fallback) {
    return {setting, name, kind, false, false, readBy, field, storeOf(field), 0, lengthEntry, low, high, fallback, ""};
}
constexpr KeyInfo of(Setting setting, const char* name, KeyKind kind, uint8_t readBy,
                     BlockField field = BlockField::None) {
    return {setting, name, kind, false, false, readBy, field, storeOf(field), 0, -1, 0, 0, 0, ""};
}
// A 0/1 key kept as a flag of the options record: the bit says "not the default".
constexpr KeyInfo optionFlag(Setting setting, const char* name, uint32_t bit, int32_t fallback) {
    return {setting, name, KeyKind::Flag, false, false, kReadByBoth, BlockField::None, KeyStore::OptionFlag, bit,
            -1, 0, 1, fallback, ""};
}
constexpr KeyInfo optionField(Setting setting, const char* name, KeyKind kind, uint8_t field) {
    return {setting, name, kind, false, false, kReadByBoth, BlockField::None, KeyStore::OptionField, field,
            -1, 0, 0, 0, ""};
}
// A value of a prerequisite entry: "Name<n>" for entry n.
constexpr KeyInfo prerequisite(Setting setting, const char* name, KeyKind kind, PrerequisiteKey which) {
    return {setting, name, kind, true, false, kReadByBoth, BlockField::None, KeyStore::Prerequisite,
            static_cast<uint32_t>(which), -1, 0, kind == KeyKind::Number ? kInt32Max : 0, 0, ""};
}
constexpr KeyInfo numbered(KeyInfo key) {
    key.numbered = true;
    return key;
}
// A launcher text: kept in the payload's options record, "Name" for every
// language and "Name<n>" for Language<n>.
constexpr KeyInfo launcherText(Setting setting, const char* name, LauncherText text) {
    return {setting, name, KeyKind::Text, true, true, kReadByBoth, BlockField::None, KeyStore::LauncherText,
            static_cast<uint32_t>(text), -1, 0,
            static_cast<int32_t>(kMaxLauncherTextLength), 0, ""};
}
}  // namespace key_rows

inline constexpr KeyInfo kSettingKeys[] = {
    key_rows::text(Setting::ProductName, "ProductName", kReadByBoth, BlockField::FontBlock),
    key_rows::text(Setting::ProductCode, "ProductCode", kReadByBoth, BlockField::ProductCode),
    key_rows::text(Setting::ProductVersion, "ProductVersion", kReadByBoth, BlockField::ProductVersion),
    key_rows::of(Setting::PackageFile, "PackageFile", KeyKind::File, kReadByVexapack),
    key_rows::text(Setting::PackageFileName, "PackageFileName", kReadByVexapack, BlockField::PackageFileName),
    key_rows::text(Setting::PackageLocation, "PackageLocation", kReadByVexapack, BlockField::PackageLocation),
    key_rows::of(Setting::ProductFile, "ProductFile", KeyKind::FileOrUrl, kReadByBoth),
    key_rows::text(Setting::TransformMSI, "TransformMSI", kReadByBoth, BlockField::TransformMSI),
    key_rows::text(Setting::CmdLine, "CmdLine", kReadByBoth, BlockField::CmdLine),
    key_rows::number(Setting::DelayReboot, "DelayReboot", KeyKind::Number, kReadByBoth, BlockField::DelayReboot, -1,
                     0, 255, 0),
    key_rows::number(Setting::ExpectedFileSize, "ExpectedFileSize", KeyKind::Flag, kReadByVexapack,
                     BlockField::ExpectedFileSize, -1, 0, 1, 1),
    key_rows::text(Setting::Password, "Password", kReadByVexapack, BlockField::Password),
    key_rows::of(Setting::RuntimeVersion, "RuntimeVersion", KeyKind::Version, kReadByBoth,
                 BlockField::RequiredVersionMS),
    key_rows::of(Setting::RuntimeUpdateVersion, "RuntimeUpdateVersion", KeyKind::Version, kReadByBoth,
                 BlockField::RequiredVersionMS),

    key_rows::of(Setting::Runtime9XFile, "Runtime9XFile", KeyKind::File, kReadByVexapack),
    key_rows::of(Setting::RuntimeNTFile, "RuntimeNTFile", KeyKind::File, kReadByVexapack),
    key_rows::of(Setting::RuntimeDotNetFile, "RuntimeDotNetFile", KeyKind::File, kReadByVexapack),
    key_rows::of(Setting::RuntimeDotNetUpdateFile, "RuntimeDotNetUpdateFile", KeyKind::File, kReadByVexapack),
    key_rows::of(Setting::Runtime9XUrl, "Runtime9XUrl", KeyKind::Url, kReadByVexapack, BlockField::Runtime9XUrl),
    key_rows::of(Setting::RuntimeNTUrl, "RuntimeNTUrl", KeyKind::Url, kReadByVexapack, BlockField::RuntimeNTUrl),
    key_rows::of(Setting::RuntimeDotNetUrl, "RuntimeDotNetUrl", KeyKind::Url, kReadByVexapack,
                 BlockField::RuntimeDotNetUrl),
    key_rows::of(Setting::RuntimeDotNetUpdateUrl, "RuntimeDotNetUpdateUrl", KeyKind::Url, kReadByVexapack,
                 BlockField::RuntimeDotNetUpdateUrl),
    key_rows::number(Setting::RuntimeSize9X, "RuntimeSize9X", KeyKind::Number, kReadByBoth, BlockField::Runtime9XSize,
                     -1, 0, key_rows::kInt32Max, 0),
    key_rows::number(Setting::RuntimeSizeNT, "RuntimeSizeNT", KeyKind::Number, kReadByBoth, BlockField::RuntimeNTSize,
                     -1, 0, key_rows::kInt32Max, 0),
    key_rows::number(Setting::RuntimeSizeDotNet, "RuntimeSizeDotNet", KeyKind::Number, kReadByBoth,
                     BlockField::RuntimeDotNetSize, -1, 0, key_rows::kInt32Max, 0),
    key_rows::number(Setting::RuntimeSizeDotNetUpdate, "RuntimeSizeDotNetUpdate", KeyKind::Number, kReadByBoth,
                     BlockField::RuntimeDotNetUpdateSize, -1, 0, key_rows::kInt32Max, 0),
    key_rows::of(Setting::Runtime9X, "Runtime9X", KeyKind::FileOrUrl, kReadByBoth),
    key_rows::of(Setting::RuntimeNT, "RuntimeNT", KeyKind::FileOrUrl, kReadByBoth),
    key_rows::of(Setting::RuntimeDotNet, "RuntimeDotNet", KeyKind::FileOrUrl, kReadByBoth),
    key_rows::of(Setting::RuntimeDotNetUpdate, "RuntimeDotNetUpdate", KeyKind::FileOrUrl, kReadByBoth),
    key_rows::optionField(Setting::Runtime9XSha256, "Runtime9XSha256", KeyKind::Sha256, kRuntimePinField + 0),
    key_rows::optionField(Setting::RuntimeNTSha256, "RuntimeNTSha256", KeyKind::Sha256, kRuntimePinField + 1),
    key_rows::optionField(Setting::RuntimeDotNetSha256, "RuntimeDotNetSha256", KeyKind::Sha256, kRuntimePinField + 2),
    key_rows::optionField(Setting::RuntimeDotNetUpdateSha256, "RuntimeDotNetUpdateSha256", KeyKind::Sha256,
                          kRuntimePinField + 3),

    key_rows::text(Setting::CharFont, "CharFont", kReadByBoth, BlockField::FontBlock, "MS Sans Serif"),
    key_rows::number(Setting::CharSet, "CharSet", KeyKind::Number, kReadByBoth, BlockField::LengthTable, kCharSet, 0,
                     255, 0),
    key_rows::number(Setting::CharSize, "CharSize", KeyKind::Number, kReadByBoth, BlockField::LengthTable, kCharSize,
                     1, 127, 8),
    // The code page of the stored texts; 0: the one that CharSet implies.
    key_rows::number(Setting::CodePage, "CodePage", KeyKind::Number, kReadByVexapack, BlockField::None, -1, 0, 65535,
                     0),
    key_rows::text(Setting::VexaInitPrefix, "VexaInitPrefix", kReadByBoth, BlockField::FontBlock, "Initializing "),
    key_rows::text(Setting::VexaInitSuffix, "VexaInitSuffix", kReadByBoth, BlockField::FontBlock, " Wizard..."),

    key_rows::text(Setting::VexaInitLangPrompt, "VexaInitLangPrompt", kReadByBoth, BlockField::LanguagePrompt),
    key_rows::text(Setting::VexaInitLangDefault, "VexaInitLangDefault", kReadByBoth, BlockField::FirstLanguage),
    key_rows::numbered(key_rows::text(Setting::Language, "Language", kReadByBoth, BlockField::FurtherLanguages)),
    key_rows::numbered(key_rows::of(Setting::TransformFile, "TransformFile", KeyKind::File, kReadByVexapack)),
    key_rows::numbered(key_rows::of(Setting::LanguageFile, "LanguageFile", KeyKind::File, kReadByBoth)),
    // Nonzero sets the always-ask bit of CharSize.
    key_rows::number(Setting::VexaInitLangAlwaysPrompt, "VexaInitLangAlwaysPrompt", KeyKind::Flag, kReadByBoth,
                     BlockField::LengthTable, kCharSize, key_rows::kInt32Min, key_rows::kInt32Max, 0),

    key_rows::text(Setting::AdminError, "AdminError", kReadByBoth, BlockField::AdminError),
    key_rows::text(Setting::ExistError, "ExistError", kReadByBoth, BlockField::ExistError),
    key_rows::text(Setting::SpaceError, "SpaceError", kReadByBoth, BlockField::SpaceError),
    key_rows::text(Setting::CRCError, "CRCError", kReadByBoth, BlockField::CrcError),
    key_rows::text(Setting::Reboot, "Reboot", kReadByBoth, BlockField::Reboot),
    key_rows::text(Setting::Internet, "Internet", kReadByBoth, BlockField::Internet),
    key_rows::text(Setting::MinVerMessage, "MinVerMessage", kReadByBoth, BlockField::MinVerMessage),

    key_rows::number(Setting::RemovePrevious, "Remove Previous", KeyKind::Flag, kReadBySideFile, BlockField::None, -1,
                     0, 1, 0),
    key_rows::text(Setting::InstMsiCmdLine, "InstMsi CmdLine", kReadBySideFile, BlockField::None),
    key_rows::launcherText(Setting::VexaInitCaption, "VexaInitCaption", LauncherText::InitCaption),
    key_rows::launcherText(Setting::VexaInitProgressText, "VexaInitProgressText", LauncherText::ProgressText),
    key_rows::launcherText(Setting::VexaInitDownloadText, "VexaInitDownloadText", LauncherText::DownloadText),
    key_rows::launcherText(Setting::VexaPasswordCaption, "VexaPasswordCaption", LauncherText::PasswordCaption),
    key_rows::launcherText(Setting::VexaPasswordPrompt, "VexaPasswordPrompt", LauncherText::PasswordPrompt),
    key_rows::launcherText(Setting::VexaPasswordWrong, "VexaPasswordWrong", LauncherText::PasswordNotice),
    key_rows::launcherText(Setting::VexaInitLangCaption, "VexaInitLangCaption", LauncherText::LanguageCaption),
    key_rows::launcherText(Setting::VexaInitLangOk, "VexaInitLangOk", LauncherText::LanguageOk),
    key_rows::launcherText(Setting::VexaInitLangCancel, "VexaInitLangCancel", LauncherText::LanguageCancel),
    key_rows::launcherText(Setting::VexaPasswordLabel, "VexaPasswordLabel", LauncherText::PasswordLabel),
    key_rows::launcherText(Setting::VexaPasswordOk, "VexaPasswordOk", LauncherText::PasswordOk),
    key_rows::launcherText(Setting::VexaPasswordCancel, "VexaPasswordCancel", LauncherText::PasswordCancel),
    key_rows::launcherText(Setting::VexaInitCancel, "VexaInitCancel", LauncherText::InitCancel),
    key_rows::launcherText(Setting::VexaInitPrerequisiteText, "VexaInitPrerequisiteText", LauncherText::PrerequisiteText),
    key_rows::launcherText(Setting::PrerequisiteError, "PrerequisiteError", LauncherText::PrerequisiteError),
    key_rows::optionFlag(Setting::InstallerExitCode, "InstallerExitCode", kPassInstallerExitCode, 0),

    // Written into the launcher's resources, not into the payload.
    key_rows::text(Setting::ExecutionLevel, "ExecutionLevel", kReadByVexapack, BlockField::None,
                   "requireAdministrator"),
    key_rows::text(Setting::CompanyName, "CompanyName", kReadByVexapack, BlockField::None),
    key_rows::text(Setting::FileDescription, "FileDescription", kReadByVexapack, BlockField::None),
    key_rows::text(Setting::LegalCopyright, "LegalCopyright", kReadByVexapack, BlockField::None),
    // Default: the packed file's own name; given empty, the version resource leaves them out.
    key_rows::text(Setting::OriginalFilename, "OriginalFilename", kReadByVexapack, BlockField::None),
    key_rows::text(Setting::InternalName, "InternalName", kReadByVexapack, BlockField::None),
    key_rows::of(Setting::Icon, "Icon", KeyKind::File, kReadByVexapack),
    // The run's log.
    key_rows::optionFlag(Setting::Log, "Log", kNoRunLog, 1),
    key_rows::optionField(Setting::LogFolder, "LogFolder", KeyKind::Text, kLogFolderField),
    key_rows::optionFlag(Setting::UnattendedKeepExisting, "UnattendedKeepExisting", kUnattendedKeepExisting, 0),
    key_rows::prerequisite(Setting::Prerequisite, "Prerequisite", KeyKind::Text, PrerequisiteKey::Name),
    key_rows::prerequisite(Setting::PrerequisiteFile, "PrerequisiteFile", KeyKind::File, PrerequisiteKey::File),
    key_rows::prerequisite(Setting::PrerequisiteUrl, "PrerequisiteUrl", KeyKind::Url, PrerequisiteKey::Url),
    key_rows::prerequisite(Setting::PrerequisiteSize, "PrerequisiteSize", KeyKind::Number, PrerequisiteKey::Size),
    key_rows::prerequisite(Setting::PrerequisiteHash, "PrerequisiteHash", KeyKind::Sha256, PrerequisiteKey::Hash),
    key_rows::prerequisite(Setting::PrerequisiteCheck, "PrerequisiteCheck", KeyKind::Text, PrerequisiteKey::Check),
    key_rows::prerequisite(Setting::PrerequisiteVersion, "PrerequisiteVersion", KeyKind::Text,
                           PrerequisiteKey::Version),
    key_rows::prerequisite(Setting::PrerequisiteArchitecture, "PrerequisiteArchitecture", KeyKind::Text,
                           PrerequisiteKey::Architecture),
    key_rows::prerequisite(Setting::PrerequisiteArgs, "PrerequisiteArgs", KeyKind::Text, PrerequisiteKey::Args),
    key_rows::prerequisite(Setting::PrerequisiteQuietArgs, "PrerequisiteQuietArgs", KeyKind::Text,
                           PrerequisiteKey::QuietArgs),
    key_rows::prerequisite(Setting::PrerequisiteExitCodes, "PrerequisiteExitCodes", KeyKind::Text,
                           PrerequisiteKey::ExitCodes),
};

constexpr int kSettingCount = static_cast<int>(Setting::Count);

constexpr bool settingKeysInOrder() {
    if (sizeof kSettingKeys / sizeof kSettingKeys[0] != static_cast<size_t>(kSettingCount)) return false;
    for (int i = 0; i < kSettingCount; ++i)
        if (kSettingKeys[i].setting != static_cast<Setting>(i)) return false;
    return true;
}
static_assert(settingKeysInOrder(), "one row per Setting, in its order");

constexpr const KeyInfo& keyOf(Setting setting) { return kSettingKeys[static_cast<int>(setting)]; }
constexpr const char* nameOf(Setting setting) { return keyOf(setting).name; }

// A flag of the options record (its bit as a mask) as its key's value, and back.
constexpr int32_t optionFlagValue(uint32_t flags, uint32_t bit, int32_t fallback) {
    return (flags & bit) != 0 ? 1 - fallback : fallback;
}
constexpr uint32_t withOptionFlag(uint32_t flags, uint32_t bit, int32_t fallback, int64_t value) {
    return value == 1 - fallback ? flags | bit : flags;
}

// The rows kept in one place of the options record, drawn from the table at
// compile time, so that the launcher walks them without holding the table.
struct StoredKey {
    Setting setting;
    uint8_t option;          // a flag's bit number, a field's id
    int8_t numberDefault;
    const char* name;
};

constexpr uint8_t storedOption(const KeyInfo& key) {
    if (key.store != KeyStore::OptionFlag) return static_cast<uint8_t>(key.option);
    uint8_t bit = 0;
    while (key.option >> bit != 1) ++bit;
    return bit;
}

constexpr int keyCountStoredIn(KeyStore store) {
    int count = 0;
    for (const KeyInfo& key : kSettingKeys) count += key.store == store ? 1 : 0;
    return count;
}

template <KeyStore store>
struct KeysStoredIn {
    StoredKey keys[keyCountStoredIn(store)];
    constexpr const StoredKey* begin() const { return keys; }
    constexpr const StoredKey* end() const { return keys + keyCountStoredIn(store); }
};

template <KeyStore store>
constexpr KeysStoredIn<store> keysStoredIn() {
    KeysStoredIn<store> list{};
    int at = 0;
    for (const KeyInfo& key : kSettingKeys)
        if (key.store == store)
            list.keys[at++] = {key.setting, storedOption(key), static_cast<int8_t>(key.numberDefault), key.name};
    return list;
}

inline constexpr KeysStoredIn<KeyStore::OptionFlag> kOptionFlagKeys = keysStoredIn<KeyStore::OptionFlag>();
inline constexpr KeysStoredIn<KeyStore::OptionField> kOptionFieldKeys = keysStoredIn<KeyStore::OptionField>();

// The keys of one runtime.
struct RuntimeSettings {
    Setting file;          // vexapack: packed as the runtime's stream
    Setting url;           // vexapack: downloaded from there instead
    Setting size;          // the download size
    Setting sideProgram;   // side file: the program beside the launcher or its URL
    Setting sha256;        // the downloaded file's pinned SHA-256
};

constexpr RuntimeSettings runtimeSettingsOf(RuntimeKind kind) {
    auto plus = [kind](Setting first) { return static_cast<Setting>(static_cast<int>(first) + static_cast<int>(kind)); };
    return {plus(Setting::Runtime9XFile), plus(Setting::Runtime9XUrl), plus(Setting::RuntimeSize9X),
            plus(Setting::Runtime9X), plus(Setting::Runtime9XSha256)};
}

static_assert(runtimeSettingsOf(RuntimeKind::RuntimeDotNetUpdate).sideProgram == Setting::RuntimeDotNetUpdate);
static_assert(runtimeSettingsOf(RuntimeKind::RuntimeDotNetUpdate).size == Setting::RuntimeSizeDotNetUpdate);
static_assert(runtimeSettingsOf(RuntimeKind::RuntimeDotNetUpdate).sha256 == Setting::RuntimeDotNetUpdateSha256);

// The key of a launcher text.
constexpr Setting settingOf(LauncherText text) {
    return static_cast<Setting>(static_cast<int>(Setting::VexaInitCaption) + static_cast<int>(text));
}
static_assert(settingOf(LauncherText::PrerequisiteError) == Setting::PrerequisiteError &&
              settingOf(LauncherText::ProgressText) == Setting::VexaInitProgressText);

// The key of a prerequisite value (none for StreamSize, which vexapack writes).
constexpr Setting settingOf(PrerequisiteKey key) {
    return static_cast<Setting>(static_cast<int>(Setting::Prerequisite) + static_cast<int>(key));
}
static_assert(settingOf(PrerequisiteKey::ExitCodes) == Setting::PrerequisiteExitCodes &&
              static_cast<int>(PrerequisiteKey::StreamSize) == static_cast<int>(PrerequisiteKey::ExitCodes) + 1);

// The setting that a payload keeps in a field (the first one, for the font
// block and the LengthTable); Setting::Count when none.
constexpr Setting settingStoredIn(BlockField field) {
    for (const KeyInfo& key : kSettingKeys)
        if (key.field == field) return key.setting;
    return Setting::Count;
}

// The key that a name of the INI file means, compared without case; a
// numbered key's stem followed by digits ("Language7") means its row.
// nullptr for a name that is no key of section "VexaInstaller".
const KeyInfo* findKey(const char* name);

}  // namespace vexa
