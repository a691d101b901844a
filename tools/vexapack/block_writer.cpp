/*
 * Turns the block contents gathered for a build into the bytes that the format's writer lays out,
 * and turns that writer's faults into error text naming the setting to change. serializeBlock
 * makes a list of views on the further languages, valuesOf gathers the remaining fields around it,
 * and the writer runs once or twice, depending on the size it returns. A fault is looked at after
 * the last run and leaves as a PackError worded by faultMessage.
 */
#include "block_writer.h"

#include <string_view>

#include "format/setting_keys.h"
#include "pack_error.h"

namespace vexapack {

namespace {

// The result points into furtherLanguages, so that vector must outlive it and must not grow while
// the values are in use.
vexa::BlockValues valuesOf(const BlockContents& c, const std::vector<std::string_view>& furtherLanguages) {
    vexa::BlockValues v;
    v.streamSizeNT = c.streamSizeNT;
    v.expectedFileSize = c.expectedFileSize;
    v.requiredVersionMS = c.requiredVersionMS;
    v.requiredVersionLS = c.requiredVersionLS;
    v.streamSize9X = c.streamSize9X;
    v.streamSizePackage = c.streamSizePackage;
    v.DelayReboot = c.DelayReboot;
    v.packageFileName = c.packageFileName;
    v.ProductCode = c.ProductCode;
    v.ProductVersion = c.ProductVersion;
    v.TransformMSI = c.TransformMSI;
    v.CharSet = c.CharSet;
    v.CharSize = c.CharSize;
    v.CharFont = c.CharFont;
    v.ProductName = c.ProductName;
    v.initCaption = c.initCaption;
    v.storedPassword = c.storedPassword;
    for (int i = 0; i < vexa::kMessagePartCount; ++i) v.messages[i] = c.messages[i];
    v.packageLocation = c.packageLocation;
    for (int i = 0; i < vexa::kRuntimeKindCount; ++i) {
        v.runtimeUrl[i] = c.runtimeUrl[i];
        v.downloadSize[i] = c.downloadSize[i];
    }
    v.languagePrompt = c.languagePrompt;
    v.firstLanguage = c.firstLanguage;
    v.furtherLanguages = furtherLanguages.data();
    v.furtherLanguageCount = furtherLanguages.size();
    return v;
}

std::string keyName(vexa::Setting setting) { return vexa::nameOf(setting); }

}  // namespace

std::string faultMessage(const vexa::BlockFault& fault) {
    using vexa::Setting;
    const std::string size = std::to_string(fault.size), limit = std::to_string(fault.limit);
    if (fault.field == vexa::BlockField::FontBlock)
        return keyName(Setting::CharFont) + ", " + keyName(Setting::ProductName) +
               " and the initialisation caption (" + keyName(Setting::VexaInitPrefix) + ", " +
               keyName(Setting::VexaInitSuffix) + ") together take " + size + " bytes, at most " + limit + " fit";
    if (fault.field == vexa::BlockField::FurtherLanguages) {
        const std::string language = keyName(Setting::Language);
        // TooMany has no single text to measure, so the message names the first entry beyond the
        // limit: a limit of 30 gives "Language31".
        if (fault.kind == vexa::BlockFault::Kind::TooMany)
            return language + std::to_string(fault.limit + 1) + ": at most " + limit + " further languages fit";
        return language + std::to_string(fault.entry) + ": " + size + " bytes, at most " + limit + " fit";
    }
    const vexa::Setting setting = vexa::settingStoredIn(fault.field);
    // Setting::Count stands for a field that no single key fills, so the message names the block
    // as a whole.
    const std::string key = setting == Setting::Count ? "the configuration block" : keyName(setting);
    return key + ": " + size + " bytes, at most " + limit + " fit";
}

std::vector<uint8_t> serializeBlock(const BlockContents& contents) {
    const std::vector<std::string_view> languages(contents.furtherLanguages.begin(), contents.furtherLanguages.end());
    const vexa::BlockValues values = valuesOf(contents, languages);
    std::vector<uint8_t> bytes(4096);
    vexa::BlockFault fault;
    size_t size = vexa::writeConfigBlock(values, bytes.data(), bytes.size(), fault);
    // The writer returns the size it needs even when the buffer is smaller. A block of 5000 bytes
    // therefore fails the first run with 4096, and the second run fills a buffer of exactly 5000.
    // A block of 1200 bytes needs one run and is trimmed below.
    if (size > bytes.size()) {
        bytes.resize(size);
        size = vexa::writeConfigBlock(values, bytes.data(), bytes.size(), fault);
    }
    if (fault) throw PackError(faultMessage(fault));
    bytes.resize(size);
    return bytes;
}

}  // namespace vexapack
