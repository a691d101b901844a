#include "pack/block_writer.h"

#include <string_view>

#include "format/setting_keys.h"
#include "pack_error.h"

namespace vexapack {

namespace {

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
        if (fault.kind == vexa::BlockFault::Kind::TooMany)
            return language + std::to_string(fault.limit + 1) + ": at most " + limit + " further languages fit";
        return language + std::to_string(fault.entry) + ": " + size + " bytes, at most " + limit + " fit";
    }
    const vexa::Setting setting = vexa::settingStoredIn(fault.field);
    const std::string key = setting == Setting::Count ? "the configuration block" : keyName(setting);
    return key + ": " + size + " bytes, at most " + limit + " fit";
}

std::vector<uint8_t> serializeBlock(const PlannedBlock& block) {
    if (block.firstFault) throw PackError(faultMessage(block.firstFault));
    const std::vector<std::string_view> further(block.furtherLanguages.begin(), block.furtherLanguages.end());
    const vexa::BlockLanguages languages{block.languagePrompt, block.firstLanguage, further.data(), further.size()};
    std::vector<uint8_t> bytes(4096);
    vexa::BlockFault fault;
    size_t size = vexa::writeConfigBlock(block.record, languages, bytes.data(), bytes.size(), fault);
    if (size > bytes.size()) {
        bytes.resize(size);
        size = vexa::writeConfigBlock(block.record, languages, bytes.data(), bytes.size(), fault);
    }
    if (fault) throw PackError(faultMessage(fault));
    bytes.resize(size);
    return bytes;
}

}  // namespace vexapack
