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
    VexaPasswordLabel, VexaPasswordOk, VexaPasswordCancel, VexaInitCancel,
    InstallerExitCode,
    // the packed file's identity: its manifest, version resource and icon
    ExecutionLevel, CompanyName, FileDescription, LegalCopyright, OriginalFilename, InternalName, Icon,
    Log, LogFolder,
    UnattendedKeepExisting,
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
    int8_t lengthEntry;      // field LengthTable: the entry (LengthIndex); else -1
    // Number and Flag: the values vexapack accepts. Text: the most bytes
    // (0: it shares its field's bytes with other keys, as in the font block).
    int32_t low;
    int32_t high;
    int32_t numberDefault;
    const char* textDefault;
};

namespace key_rows {
constexpr int32_t kInt32Min = -2147483647 - 1;
constexpr int32_t kInt32Max = 2147483647;

constexpr KeyInfo text(Setting setting, const char* name, uint8_t readBy, BlockField field,
                       const char* fallback = "") {
    const bool ownBytes = field != BlockField::None && field != BlockField::FontBlock;
    return {setting, name, KeyKind::Text, false, false, readBy, field, -1, 0,
            ownBytes ? static_cast<int32_t>(maxTextBytes(field)) : 0, 0, fallback};
}
constexpr KeyInfo number(Setting setting, const char* name, KeyKind kind, uint8_t readBy, BlockField field,
                         int8_t lengthEntry, int32_t low, int32_t high, int32_t fallback) {
    return {setting, name, kind, false, false, readBy, field, lengthEntry, low, high, fallback, ""};
}
constexpr KeyInfo of(Setting setting, const char* name, KeyKind kind, uint8_t readBy,
                     BlockField field = BlockField::None) {
    return {setting, name, kind, false, false, readBy, field, -1, 0, 0, 0, ""};
}
constexpr KeyInfo numbered(KeyInfo key) {
    key.numbered = true;
    return key;
}
// A launcher text: kept in the payload's options record, "Name" for every
// language and "Name<n>" for Language<n>.
constexpr KeyInfo launcherText(Setting setting, const char* name) {
    return {setting, name, KeyKind::Text, true, true, kReadByBoth, BlockField::None, -1, 0,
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
    // Kept in the payload's options record (format/payload_options.h), not in the ConfigBlock.
    key_rows::of(Setting::Runtime9XSha256, "Runtime9XSha256", KeyKind::Sha256, kReadByBoth),
    key_rows::of(Setting::RuntimeNTSha256, "RuntimeNTSha256", KeyKind::Sha256, kReadByBoth),
    key_rows::of(Setting::RuntimeDotNetSha256, "RuntimeDotNetSha256", KeyKind::Sha256, kReadByBoth),
    key_rows::of(Setting::RuntimeDotNetUpdateSha256, "RuntimeDotNetUpdateSha256", KeyKind::Sha256, kReadByBoth),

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
    key_rows::launcherText(Setting::VexaInitCaption, "VexaInitCaption"),
    key_rows::launcherText(Setting::VexaInitProgressText, "VexaInitProgressText"),
    key_rows::launcherText(Setting::VexaInitDownloadText, "VexaInitDownloadText"),
    key_rows::launcherText(Setting::VexaPasswordCaption, "VexaPasswordCaption"),
    key_rows::launcherText(Setting::VexaPasswordPrompt, "VexaPasswordPrompt"),
    key_rows::launcherText(Setting::VexaPasswordWrong, "VexaPasswordWrong"),
    key_rows::launcherText(Setting::VexaInitLangCaption, "VexaInitLangCaption"),
    key_rows::launcherText(Setting::VexaInitLangOk, "VexaInitLangOk"),
    key_rows::launcherText(Setting::VexaInitLangCancel, "VexaInitLangCancel"),
    key_rows::launcherText(Setting::VexaPasswordLabel, "VexaPasswordLabel"),
    key_rows::launcherText(Setting::VexaPasswordOk, "VexaPasswordOk"),
    key_rows::launcherText(Setting::VexaPasswordCancel, "VexaPasswordCancel"),
    key_rows::launcherText(Setting::VexaInitCancel, "VexaInitCancel"),
    // Kept in the payload's options record (format/payload_options.h), not in the ConfigBlock.
    key_rows::number(Setting::InstallerExitCode, "InstallerExitCode", KeyKind::Flag, kReadByBoth, BlockField::None,
                     -1, 0, 1, 0),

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
    // The run's log; a payload keeps them in its options record.
    key_rows::number(Setting::Log, "Log", KeyKind::Flag, kReadByBoth, BlockField::None, -1, 0, 1, 1),
    key_rows::text(Setting::LogFolder, "LogFolder", kReadByBoth, BlockField::None),
    // Kept in the payload's options record, like InstallerExitCode.
    key_rows::number(Setting::UnattendedKeepExisting, "UnattendedKeepExisting", KeyKind::Flag, kReadByBoth,
                     BlockField::None, -1, 0, 1, 0),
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
static_assert(settingOf(LauncherText::InitCancel) == Setting::VexaInitCancel &&
              settingOf(LauncherText::ProgressText) == Setting::VexaInitProgressText);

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
