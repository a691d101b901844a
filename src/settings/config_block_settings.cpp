#include "settings/config_block_settings.h"

#include "format/config_block.h"

namespace vexa {

namespace {

// By RuntimeKind: the LengthTable index of the URL, where the block keeps
// the source, and whether the 9x stream size field is the kind's.
struct RuntimeFields {
    LengthIndex url;
    RuntimeSource ConfigBlock::*source;
    bool nineXField;
};
constexpr RuntimeFields kRuntimeFields[] = {
    {kRuntime9XLength, &ConfigBlock::runtime9X, true},
    {kRuntimeNTLength, &ConfigBlock::runtimeNT, false},
    {kRuntimeDotNetLength, &ConfigBlock::runtimeDotNet, false},
    {kRuntimeDotNetUpdateLength, &ConfigBlock::runtimeDotNetUpdate, true},
};

// The stored text of each SettingText from AdminError to PackageLocation.
constexpr LengthIndex kStoredTextIndex[] = {kAdminErrorLength, kExistErrorLength, kSpaceErrorLength,
                                            kCrcErrorLength,   kRebootLength,     kInternetLength,
                                            kMinVerMessageLength, kCmdLineLength, kPackageLocationLength};

}  // namespace

bool ConfigBlockSettings::read(ByteSource& source) {
    if (!readConfigBlock(source, values_)) return false;
    // The block reader passes over the texts and notes where they stand;
    // each is taken now, so that no phase reads the file again.
    for (LengthIndex index : kMessagePartLengthIndex)
        readText(source, {messageOffset(values_, index), values_.length(index)}, index);
    readText(source, values_.packageLocation, kPackageLocationLength);
    for (const RuntimeFields& fields : kRuntimeFields) readText(source, (values_.*fields.source).url, fields.url);
    readLanguages(source);
    return true;
}

void ConfigBlockSettings::readText(ByteSource& source, const StringPlace& place, LengthIndex index) {
    readStringAt(source, place, texts_[index], sizeof texts_[index]);
}

void ConfigBlockSettings::text(SettingText which, char* buffer, size_t capacity) {
    const char* text = "";   // a payload has no side file's own texts
    if (which <= SettingText::PackageLocation)
        text = texts_[kStoredTextIndex[static_cast<int>(which)]];
    else if (which == SettingText::LanguagePrompt)
        text = languages_.prompt();
    else if (which == SettingText::FirstLanguage)
        text = languages_.first();
    else if (which == SettingText::FullProductName)
        text = productName();
    copyText(buffer, capacity, text);
}

bool ConfigBlockSettings::numberedText(NumberedText which, int number, char* buffer, size_t capacity) {
    // A payload has no language files of its own: its transforms are streams.
    const char* entry = which == NumberedText::FurtherLanguage ? languages_.further(number) : nullptr;
    copyText(buffer, capacity, entry);
    return entry != nullptr;
}

RuntimeOffer ConfigBlockSettings::runtime(RuntimeKind kind) {
    const RuntimeFields& fields = kRuntimeFields[static_cast<int>(kind)];
    RuntimeOffer offer;
    offer.streamSize = fields.nineXField ? values_.streamSize9X : values_.streamSizeNT;
    // A stored URL (more than its NUL) means the runtime is downloaded.
    offer.downloaded = values_.length(fields.url) > 1;
    offer.downloadSize = (values_.*fields.source).downloadSize;
    return offer;
}

bool ConfigBlockSettings::runtimeLocation(RuntimeKind kind, char* buffer, size_t capacity) {
    copyText(buffer, capacity, texts_[kRuntimeFields[static_cast<int>(kind)].url]);
    return false;
}

}  // namespace vexa
