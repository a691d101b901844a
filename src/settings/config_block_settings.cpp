#include "settings/config_block_settings.h"

#include <cstring>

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
constexpr uint8_t kStoredTextIndex[] = {kAdminErrorLength, kExistErrorLength, kSpaceErrorLength,
                                        kCrcErrorLength,   kRebootLength,     kInternetLength,
                                        kMinVerMessageLength, kCmdLineLength, kPackageLocationLength};

// The texts of the message part in stored order, up to the runtime URLs
// (each of which a 32-bit download size follows).
constexpr uint8_t kMessagePartTexts[] = {kCmdLineLength,  kAdminErrorLength, kExistErrorLength,
                                         kSpaceErrorLength, kCrcErrorLength, kRebootLength,
                                         kInternetLength, kMinVerMessageLength, kPackageLocationLength};

// The launcher places the package under this name in its own folder and
// replaces the last three characters, so the name must stay a file of that
// folder: no separator, no drive, no "..", no control character, and room
// for a name, a dot and three letters. A package named by its location needs
// no name.
bool IsPlainPackageName(System& system, const char* name, bool packed) {
    const size_t length = std::strlen(name);
    if (length == 0) return !packed;
    if (length < 5 || std::strstr(name, "..") != nullptr) return false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = static_cast<uint8_t>(name[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (system.isLeadByte(byte) && i + 1 < length) {
            ++i;   // a trail byte may be 0x5C and is no backslash
            continue;
        }
        if (byte == '\\' || byte == '/' || byte == ':') return false;
    }
    return true;
}

}  // namespace

bool ConfigBlockSettings::read(ByteSource& source, System& system) {
    if (!readConfigBlock(source, values_)) return false;
    if (!IsPlainPackageName(system, values_.packageFileName.c_str(), !values_.hasPackageLocation())) return false;
    const int64_t languages = source.position();
    // The block reader passes over the message part (the messages, the
    // package location, the runtime URLs and their sizes); its texts are
    // taken now, so that no phase reads the file again.
    source.seekTo(values_.messageBase);
    for (uint8_t index : kMessagePartTexts) readText(source, index);
    for (const RuntimeFields& fields : kRuntimeFields) {
        readText(source, fields.url);
        source.skip(4);
    }
    source.seekTo(languages);
    readLanguages(source);
    return true;
}

// A one-byte length always fits the 256-byte text.
void ConfigBlockSettings::readText(ByteSource& source, int index) {
    char* text = texts_[index];
    const int32_t length = values_.length(static_cast<LengthIndex>(index));
    text[source.readExact(text, length) ? length : 0] = '\0';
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
