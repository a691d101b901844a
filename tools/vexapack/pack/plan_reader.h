#pragma once
// The reader of a build plan, one key group to a file: the plan as a whole
// (build_plan.cpp), product and package, runtimes and downloads, languages
// and transforms, texts and messages, options. Each group reads its keys in
// the order read() gives, since a later group uses what an earlier one found
// (the code page, the package's properties, the streams so far).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "pack/build_plan.h"
#include "pack/msi_properties.h"
#include "format/setting_keys.h"
#include "text/code_page.h"
#include "text/ini_file.h"

namespace vexapack {

std::string keyName(vexa::Setting setting);
std::string numbered(vexa::Setting setting, size_t number);
bool startsWithHttp(const std::string& text);
bool startsWithHttps(const std::string& text);
// Why the launcher could not fetch url, or "".
std::string urlProblem(const std::string& url);
// A Number or Flag key: its default when missing or empty, else a whole
// number in the key's range.
int64_t integerValue(const IniSection& ini, vexa::Setting setting);

class PlanReader {
public:
    PlanReader(const IniSection& ini, const std::filesystem::path& base, const std::filesystem::path& pinFrom)
        : ini_(ini), base_(base), pinFrom_(pinFrom) {}

    BuildPlan read();

private:
    using Setting = vexa::Setting;
    using RuntimeKind = vexa::RuntimeKind;

    PlannedBlock& block() { return plan_.block; }
    vexa::ConfigBlock& record() { return plan_.block.record; }
    std::string text(Setting setting) const {
        const vexa::KeyInfo& key = vexa::keyOf(setting);
        return ini_.text(key.name, key.textDefault);
    }
    int64_t number(Setting setting) const { return integerValue(ini_, setting); }
    // A text that the launcher stores, in the setup's code page.
    std::string shown(const std::string& key, const std::string& value) const {
        return toCodePage(value, codePage_, key);
    }
    std::string shown(Setting setting) const { return shown(keyName(setting), text(setting)); }

    // the plan as a whole (build_plan.cpp)
    void readCodePage();
    std::filesystem::path existingFile(const std::string& key, const std::string& value);
    void addStream(const StreamId& id, const std::string& key, const std::string& value);
    int32_t streamSize(const StreamId& id) const;

    // product and package (plan_product.cpp)
    std::string packageFileValue() const;
    void readPackedDatabase();
    std::string productText(Setting setting, const std::string& fromPackage, bool mustAgree) const;
    void checkProductVersion(const std::string& version);
    void readIdentity();
    void readProduct();
    void readPackage();

    // runtimes and downloads (plan_runtimes.cpp)
    void readRuntimes();
    void addRuntime(RuntimeKind kind, const std::string& key, const std::string& file);
    void readRuntimeUrl(RuntimeKind kind, const std::string& url);

    // prerequisites (plan_prerequisites.cpp)
    void readPrerequisites();
    void readPrerequisite(int number);
    std::string prerequisiteValue(int number, vexa::PrerequisiteKey key) const;
    void storePrerequisite(int number, vexa::PrerequisiteKey key, const std::string& value);

    // languages and transforms (plan_languages.cpp)
    void readLanguages();
    std::string languageEntry(const std::string& key, const std::string& entry);
    // A text of a language, stored in codePage: the 9x family shows it in the
    // user's code page, so a setup that carries a 9x runtime is warned.
    void warnAboutNineX(const std::string& key, const std::string& value, int codePage);

    // texts and messages (plan_texts.cpp)
    void readDialog();
    void readMessages();
    void readPassword();
    void readLauncherTexts();

    // options and unread keys (plan_options.cpp)
    void readOptions();
    void warnAboutKeys();
    void warnAboutNumberedKeys();

    const IniSection& ini_;
    std::filesystem::path base_;
    std::filesystem::path pinFrom_;
    std::string urls_[vexa::kRuntimeKindCount];   // by RuntimeKind, as the INI file gives them
    BuildPlan plan_;
    int codePage_ = 0;
    std::optional<PackageProperties> package_;   // a packed .msi's
    std::string packageShown_;                   // its name as the INI file writes it
    std::string productName_;                    // for the font block, once the dialog keys are read
    std::string transformMsi_;
    bool locked_ = false;                        // a password scrambles the package and transforms
    int prerequisiteCount_ = 0;
};

}  // namespace vexapack
