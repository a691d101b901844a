#include "settings/config_block_settings.h"

#include <cstring>

#include "format/config_block.h"
#include "format/package_name.h"

namespace vexa {

namespace {

// By RuntimeKind: the LengthTable index of the URL, and whether the 9x
// stream size field is the kind's.
struct RuntimeFields {
    LengthIndex url;
    bool nineXField;
};
constexpr RuntimeFields kRuntimeFields[] = {
    {kRuntime9XLength, true},
    {kRuntimeNTLength, false},
    {kRuntimeDotNetLength, false},
    {kRuntimeDotNetUpdateLength, true},
};

// The messages of SettingText stand in MessageId order, the block's in
// stored order with CmdLine first.
static_assert(static_cast<int>(SettingText::MinVerMessage) == kMessagePartCount - 2 &&
                  static_cast<int>(SettingText::DefaultArguments) == kMessagePartCount - 1 &&
                  static_cast<int>(SettingText::PackageLocation) == kMessagePartCount,
              "AdminError to MinVerMessage, then the default arguments and the package location");
const char* storedText(const ConfigBlock& block, SettingText which) {
    if (which == SettingText::DefaultArguments) return block.messages[0].c_str();
    if (which == SettingText::PackageLocation) return block.packageLocation.c_str();
    return block.messages[static_cast<int>(which) + 1].c_str();
}

// The system's own lead bytes: the launcher reads the name in its code page.
class SystemLeadBytes final : public LeadBytes {
public:
    explicit SystemLeadBytes(System& system) : system_(system) {}
    bool isLeadByte(uint8_t byte) const override { return system_.isLeadByte(byte); }

private:
    System& system_;
};

}  // namespace

bool ConfigBlockSettings::read(ByteSource& source, System& system) {
    if (!readConfigBlock(source, values_)) return false;
    // A name that would leave its folder or name a device is no placement.
    if (packageNameFault(values_.packageFileName.c_str(), !values_.hasPackageLocation(), SystemLeadBytes(system)) !=
        PackageNameFault::None)
        return false;
    readLanguages(source);
    return true;
}

void ConfigBlockSettings::setText(LengthIndex index, const char* text) {
    for (int row = 0; row < kBlockFieldCount; ++row) {
        const FieldLayout& part = kBlockLayout[row];
        if (part.shape != FieldShape::Text || part.slot != index) continue;
        const FieldText field = fieldText(values_, fieldAt(row));
        copyText(field.text, field.capacity, text);
    }
}

void ConfigBlockSettings::text(SettingText which, char* buffer, size_t capacity) {
    const char* text = "";   // a payload has no side file's own texts
    if (which <= SettingText::PackageLocation)
        text = storedText(values_, which);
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
    offer.downloadSize = values_.runtime(kind).downloadSize;
    return offer;
}

bool ConfigBlockSettings::runtimeLocation(RuntimeKind kind, char* buffer, size_t capacity) {
    copyText(buffer, capacity, values_.runtime(kind).url.c_str());
    return false;
}

}  // namespace vexa
