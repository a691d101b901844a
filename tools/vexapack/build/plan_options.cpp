// PlanReader's option keys (the options record that ends the section), and the
// warnings about keys that the plan does not read.

#include <algorithm>
#include <string>
#include <vector>

#include "build/options_record.h"
#include "build/plan_reader.h"
#include "pack_error.h"
#include "text/code_page.h"

namespace vexapack {

using vexa::Setting;

namespace {

bool isKnownKey(const std::string& key) { return vexa::findKey(key.c_str()) != nullptr; }

// Edits (insert, delete, replace, swap two neighbours) that turn a into b,
// without case.
size_t editDistance(const std::string& a, const std::string& b) {
    const std::string x = lowerCase(a), y = lowerCase(b);
    std::vector<std::vector<size_t>> d(x.size() + 1, std::vector<size_t>(y.size() + 1));
    for (size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= x.size(); ++i)
        for (size_t j = 1; j <= y.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] != y[j - 1])});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[x.size()][y.size()];
}

// " (did you mean ProductName?)" for the nearest key within a few edits.
std::string didYouMean(const std::string& key) {
    const size_t digits = key.size() - (key.find_last_not_of("0123456789") + 1);
    const std::string number = digits > 0 && digits < key.size() ? key.substr(key.size() - digits) : "1";
    std::string best;
    size_t bestDistance = 4;
    for (const vexa::KeyInfo& info : vexa::kSettingKeys) {
        const std::string candidate = std::string(info.name) + (info.numbered ? number : "");
        const size_t distance = editDistance(key, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return !best.empty() && bestDistance * 3 <= key.size() ? " (did you mean " + best + "?)" : "";
}

}  // namespace

// What the ConfigBlock has no place for: the options record.
void PlanReader::readOptions() {
    vexa::PayloadOptions& options = plan_.options;
    if (number(Setting::InstallerExitCode) == 1) options.flags |= vexa::kPassInstallerExitCode;
    if (number(Setting::Log) == 0) options.flags |= vexa::kNoRunLog;
    const std::string folder = shown(Setting::LogFolder);
    if (folder.size() > vexa::kMaxLogFolderLength)
        throw PackError(keyName(Setting::LogFolder) + ": " + std::to_string(folder.size()) + " bytes, at most " +
                        std::to_string(vexa::kMaxLogFolderLength) + " fit");
    if (folder.find('\0') != std::string::npos)
        throw PackError(keyName(Setting::LogFolder) + ": holds a NUL character");
    folder.copy(options.logFolder, folder.size());
    readRuntimePins(ini_, urls_, pinFrom_, options, plan_.warnings);
}

void PlanReader::warnAboutKeys() {
    for (const std::string& key : ini_.keys())
        if (!isKnownKey(key)) plan_.warnings.push_back(key + ": not a key of vexapack; ignored" + didYouMean(key));
    warnAboutNumberedKeys();
    for (const vexa::KeyInfo& key : vexa::kSettingKeys)
        if (!(key.readBy & vexa::kReadByVexapack) && ini_.value(key.name))
            plan_.warnings.push_back(std::string(key.name) + ": the side configuration file's key has no place "
                                     "in a payload and is ignored");
}

// A numbered key is read only from 1 up to the first number missing.
void PlanReader::warnAboutNumberedKeys() {
    const size_t count = block().furtherLanguages.size();
    for (const std::string& key : ini_.keys()) {
        const vexa::KeyInfo* info = vexa::findKey(key.c_str());
        if (!info || !info->numbered || ini_.text(key).empty()) continue;
        const std::string digits = key.substr(std::string(info->name).size());
        if (digits.empty()) continue;   // a launcher text for every language
        const size_t number = std::stoul(digits.substr(0, 9));
        if (number == 0 || digits != std::to_string(number)) {
            plan_.warnings.push_back(key + ": ignored; numbered keys count from 1, without leading zeros");
            continue;
        }
        if (number <= count || (number == count + 1 && info->setting == Setting::TransformFile)) continue;
        const std::string language = numbered(Setting::Language, count + 1);
        plan_.warnings.push_back(key + ": ignored; there is no " +
                                 (info->setting == Setting::Language ? language + ", and the languages end at the "
                                                                                   "first missing number"
                                                                     : numbered(Setting::Language, number)));
    }
}

}  // namespace vexapack
