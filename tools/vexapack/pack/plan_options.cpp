// PlanReader's option keys (the options record that ends the section), and the
// warnings about keys that the plan does not read.

#include <algorithm>
#include <string>
#include <vector>

#include "pack/options_record.h"
#include "pack/plan_reader.h"
#include "pack_error.h"
#include "text/code_page.h"

namespace vexapack {

using vexa::Setting;

namespace {

bool isKnownKey(const std::string& key) { return vexa::findKey(key.c_str()) != nullptr; }

// Edits (insert, delete, replace, swap two neighbours) that turn a into b,
// without case; bound + 1 for anything beyond bound. Only the cells within
// bound of the table's diagonal can stay within it, and a row needs the two
// before it, so a key of any length costs its length times the band, in
// three rows of the band.
size_t editDistance(const std::string& a, const std::string& b, size_t bound) {
    const std::string x = lowerCase(a), y = lowerCase(b);
    const size_t n = x.size(), m = y.size(), over = bound + 1, width = 2 * bound + 1;
    if ((n > m ? n - m : m - n) > bound) return over;
    // Row i keeps column j at j - i + bound; an index outside the band (a
    // negative one wraps) reads as over.
    std::vector<size_t> before(width, over), previous(width, over), row(width, over);
    auto cell = [&](const std::vector<size_t>& r, size_t k) { return k < width ? r[k] : over; };
    for (size_t j = 0; j <= std::min(m, bound); ++j) row[j + bound] = j;
    for (size_t i = 1; i <= n; ++i) {
        std::swap(before, previous);
        std::swap(previous, row);
        size_t least = over;
        for (size_t k = 0; k < width; ++k) {
            row[k] = over;
            if (i + k < bound || i + k - bound > m) continue;
            const size_t j = i + k - bound;
            if (j == 0) {
                row[k] = std::min(i, over);
            } else {
                row[k] = std::min({cell(previous, k + 1) + 1, cell(row, k - 1) + 1,
                                   cell(previous, k) + (x[i - 1] != y[j - 1]), over});
                if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                    row[k] = std::min(row[k], cell(before, k) + 1);
            }
            least = std::min(least, row[k]);
        }
        if (least > bound) return over;
    }
    return cell(row, m + bound - n);
}

// " (did you mean ProductName?)" for the nearest key within a few edits.
std::string didYouMean(const std::string& key) {
    const size_t digits = key.size() - (key.find_last_not_of("0123456789") + 1);
    const std::string number = digits > 0 && digits < key.size() ? key.substr(key.size() - digits) : "1";
    std::string best;
    constexpr size_t kFewEdits = 3;
    size_t bestDistance = kFewEdits + 1;
    for (const vexa::KeyInfo& info : vexa::kSettingKeys) {
        const std::string candidate = std::string(info.name) + (info.numbered ? number : "");
        const size_t distance = editDistance(key, candidate, kFewEdits);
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
    for (const vexa::StoredKey& key : vexa::kOptionFlagKeys)
        options.flags = vexa::withOptionFlag(options.flags, 1u << key.option, key.numberDefault, number(key.setting));
    // The fields: the log's folder here, the runtimes' pins with their downloads below.
    const std::string folder = shown(Setting::LogFolder);
    if (folder.size() > vexa::kMaxLogFolderLength)
        throw PackError(keyName(Setting::LogFolder) + ": " + std::to_string(folder.size()) + " bytes, at most " +
                        std::to_string(vexa::kMaxLogFolderLength) + " fit");
    if (folder.find('\0') != std::string::npos)
        throw PackError(keyName(Setting::LogFolder) + ": holds a NUL character");
    folder.copy(options.logFolder, folder.size());
    bool prerequisitesDownloaded = false;
    for (int n = 1; n <= prerequisiteCount_; ++n)
        prerequisitesDownloaded = prerequisitesDownloaded || !prerequisiteValue(n, vexa::PrerequisiteKey::Url).empty();
    readRuntimePins(ini_, urls_, pinFrom_, options, plan_.warnings, prerequisitesDownloaded);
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
        if (info->store == vexa::KeyStore::Prerequisite) {
            if (number > static_cast<size_t>(prerequisiteCount_))
                plan_.warnings.push_back(key + ": ignored; there is no " +
                                         numbered(Setting::Prerequisite, static_cast<size_t>(prerequisiteCount_) + 1) +
                                         ", and the prerequisites end at the first missing number");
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
