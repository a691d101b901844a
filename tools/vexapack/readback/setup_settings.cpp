#include "readback/setup_settings.h"

#include <algorithm>

#include "format/payload_options.h"
#include "format/little_endian.h"
#include "format/setting_keys.h"
#include "text/code_page.h"

namespace vexapack {

namespace {

using vexa::Setting;

std::string versionText(uint32_t ms, uint32_t ls) {
    if (ms == 0 && ls == 0) return "";
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

class SettingList {
public:
    void text(Setting setting, const std::string& value) { list_.push_back({vexa::nameOf(setting), value, false}); }
    void number(Setting setting, int64_t value) {
        list_.push_back({vexa::nameOf(setting), std::to_string(value), true});
    }
    void numbered(Setting setting, size_t n, const std::string& value) {
        list_.push_back({vexa::nameOf(setting) + std::to_string(n), value, false});
    }
    void add(SettingValue value) { list_.push_back(std::move(value)); }
    // In the order of the key table; a numbered key's values keep theirs.
    std::vector<SettingValue> inTableOrder() {
        std::stable_sort(list_.begin(), list_.end(), [](const SettingValue& a, const SettingValue& b) {
            return vexa::findKey(a.key.c_str())->setting < vexa::findKey(b.key.c_str())->setting;
        });
        return std::move(list_);
    }

private:
    std::vector<SettingValue> list_;
};

// The text stored for exactly this language (0: every language); false when none is.
bool storedLauncherText(const vexa::PayloadOptions& options, vexa::LauncherText which, size_t language,
                        std::string& text) {
    for (uint32_t at = 0; at < options.textsLength;
         at += vexa::kOptionFieldHeaderSize + vexa::loadLittleEndian16(options.texts + at + 1)) {
        const uint8_t* field = options.texts + at;
        if (field[0] != vexa::kLauncherTextField || field[3] != static_cast<uint8_t>(which) || field[4] != language)
            continue;
        text = reinterpret_cast<const char*>(field + vexa::kLauncherTextHeaderSize);
        return true;
    }
    return false;
}

void listLauncherTexts(SettingList& list, const vexa::PayloadOptions& options, const PayloadReport& report,
                       const vexa::KeyInfo& key) {
    const vexa::LauncherText text = static_cast<vexa::LauncherText>(key.option);
    std::string value;
    if (storedLauncherText(options, text, 0, value)) list.add({key.name, value, false, 0});
    for (size_t n = 1; n <= report.furtherLanguages.size() && n <= 255; ++n)
        if (storedLauncherText(options, text, n, value))
            list.add({key.name + std::to_string(n), value, false, codePageOfLanguageEntry(report.furtherLanguages[n - 1])});
}

std::string optionFieldText(const vexa::PayloadOptions& options, uint32_t field) {
    if (field == vexa::kLogFolderField) return options.logFolder;
    const auto kind = static_cast<vexa::RuntimeKind>(field - vexa::kRuntimePinField);
    char hex[2 * vexa::kSha256Size + 1] = {};
    if (options.hasPin(kind)) vexa::sha256Hex(options.pins[static_cast<int>(kind)], hex);
    return hex;
}

// The keys of the options record, each as its row says where it is kept.
void listOptionSetting(SettingList& list, const vexa::KeyInfo& key, const vexa::PayloadOptions& options,
                       const PayloadReport& report) {
    switch (key.store) {
        case vexa::KeyStore::OptionFlag:
            list.number(key.setting, vexa::optionFlagValue(options.flags, key.option, key.numberDefault));
            break;
        case vexa::KeyStore::OptionField: list.text(key.setting, optionFieldText(options, key.option)); break;
        case vexa::KeyStore::LauncherText: listLauncherTexts(list, options, report, key); break;
        case vexa::KeyStore::Prerequisite:
            for (int n = 1; n <= vexa::kMaxPrerequisites &&
                            vexa::prerequisiteText(options, static_cast<uint8_t>(vexa::PrerequisiteKey::Name), n);
                 ++n)
                if (const char* value = vexa::prerequisiteText(options, static_cast<uint8_t>(key.option), n))
                    list.numbered(key.setting, static_cast<size_t>(n), value);
            break;
        case vexa::KeyStore::None:
        case vexa::KeyStore::Block: break;
    }
}

// The block's keys.
void listBlockSettings(SettingList& list, const PayloadReport& report, const vexa::PayloadOptions& options) {
    const vexa::ConfigBlock& b = report.block;
    list.text(Setting::ProductName, b.ProductName());
    list.text(Setting::ProductCode, b.productCode.c_str());
    list.text(Setting::ProductVersion, b.productVersion.c_str());
    list.text(Setting::PackageFileName, b.packageFileName.c_str());
    list.text(Setting::PackageLocation, b.packageLocation.c_str());
    list.text(Setting::TransformMSI, b.transformMSI.c_str());
    list.text(Setting::CmdLine, b.messages[0].c_str());
    list.number(Setting::DelayReboot, b.delayReboot);
    list.number(Setting::ExpectedFileSize, b.expectedFileSize != 0 ? 1 : 0);
    list.text(Setting::RuntimeVersion, versionText(b.requiredVersionMS, b.requiredVersionLS));
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds)
        list.text(vexa::runtimeSettingsOf(kind).url, b.runtime(kind).url.c_str());
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds)
        list.number(vexa::runtimeSettingsOf(kind).size, b.runtime(kind).downloadSize);
    list.text(Setting::CharFont, b.CharFont());
    list.number(Setting::CharSet, b.CharSet());
    list.number(Setting::CharSize, b.CharSize() & ~vexa::kAlwaysAskLanguageBit & 0xFF);
    list.number(Setting::CodePage, options.textCodePage);
    const std::string caption = b.initCaption();
    const size_t middle = caption.find(kCaptionMiddle);
    list.text(Setting::VexaInitPrefix, caption.substr(0, middle));
    list.text(Setting::VexaInitSuffix,
              middle == std::string::npos ? "" : caption.substr(middle + sizeof kCaptionMiddle - 1));
    list.text(Setting::VexaInitLangPrompt, report.languagePrompt);
    const bool ownCodePages = (options.flags & vexa::kLanguageEntriesInOwnCodePages) != 0;
    auto entryCodePage = [&](const std::string& entry) {
        return ownCodePages ? codePageOfLanguageEntry(entry) : 0;
    };
    list.add({vexa::nameOf(Setting::VexaInitLangDefault), report.firstLanguage, false,
              entryCodePage(report.firstLanguage)});
    for (size_t i = 0; i < report.furtherLanguages.size(); ++i)
        list.add({vexa::nameOf(Setting::Language) + std::to_string(i + 1), report.furtherLanguages[i], false,
                  entryCodePage(report.furtherLanguages[i])});
    list.number(Setting::VexaInitLangAlwaysPrompt, (b.CharSize() & vexa::kAlwaysAskLanguageBit) ? 1 : 0);
    for (int i = 1; i < vexa::kMessagePartCount; ++i)
        list.text(vexa::settingStoredIn(vexa::messageField(i)), b.messages[i].c_str());
}

}  // namespace

std::vector<SettingValue> settingsOf(vexa::ByteSource& source, const PayloadReport& report) {
    SettingList list;
    const vexa::PayloadOptions options = optionsOf(source, report);
    listBlockSettings(list, report, options);
    for (const vexa::KeyInfo& key : vexa::kSettingKeys) listOptionSetting(list, key, options, report);
    return list.inTableOrder();
}

int setupCodePageOf(vexa::ByteSource& source, const PayloadReport& report) {
    const uint16_t named = optionsOf(source, report).textCodePage;
    return named != 0 ? named : codePageOfCharSet(report.block.CharSet());
}

vexa::PayloadOptions optionsOf(vexa::ByteSource& source, const PayloadReport& report) {
    vexa::PayloadOptions options;
    vexa::readPayloadOptions(source, report.section.rawOffset, report.section.rawSize, options);
    return options;
}

bool isDefault(const SettingValue& setting) {
    const vexa::KeyInfo* key = vexa::findKey(setting.key.c_str());
    if (!key || key->numbered) return false;
    if (setting.number) return setting.text == std::to_string(key->numberDefault);
    return setting.text == key->textDefault;
}

}  // namespace vexapack
