#include "block_writer.h"

#include "pack_error.h"

namespace vexapack {

const char* const kMessageKeys[vexa::kMessagePartCount] = {
    "CmdLine", "AdminError", "ExistError", "SpaceError", "CRCError", "Reboot", "Internet", "MinVerMessage"};

namespace {

const char* const kRuntimeUrlKeys[kRuntimeSlotCount] = {"Runtime9XUrl", "RuntimeNTUrl", "RuntimeDotNetUrl",
                                                        "RuntimeDotNetUpdateUrl"};

uint8_t storedLength(const std::string& text, const char* key, size_t maxCharacters = kMaxStoredText) {
    if (text.size() > maxCharacters)
        throw PackError(std::string(key) + ": " + std::to_string(text.size()) + " bytes, at most " +
                        std::to_string(maxCharacters) + " fit");
    return static_cast<uint8_t>(text.size() + 1);
}

void putText(std::vector<uint8_t>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

class BlockBuilder {
public:
    explicit BlockBuilder(const BlockContents& contents) : c_(contents) {}

    std::vector<uint8_t> build() {
        putHeader();
        putNames();
        putLengthTable();
        putText(bytes_, c_.CharFont);
        putText(bytes_, c_.ProductName);
        putText(bytes_, c_.initCaption);
        putPassword();
        for (const std::string& message : c_.messages) putText(bytes_, message);
        putText(bytes_, c_.packageLocation);
        for (int slot = 0; slot < kRuntimeSlotCount; ++slot) {
            putText(bytes_, c_.runtimeUrl[slot]);
            putLittleEndian32(bytes_, static_cast<uint32_t>(c_.downloadSize[slot]));
        }
        putText(bytes_, c_.languagePrompt);
        putText(bytes_, c_.firstLanguage);
        putFurtherLanguages();
        return std::move(bytes_);
    }

private:
    void putHeader() {
        const int32_t words[vexa::kHeaderWordCount] = {
            0, c_.streamSizeNT, c_.expectedFileSize, static_cast<int32_t>(c_.requiredVersionMS),
            static_cast<int32_t>(c_.requiredVersionLS), c_.streamSize9X, c_.streamSizePackage, 0, 0};
        for (int32_t word : words) putLittleEndian32(bytes_, static_cast<uint32_t>(word));
        bytes_.push_back(c_.DelayReboot);
    }

    void putNames() {
        bytes_.push_back(storedLength(c_.packageFileName, "PackageFileName"));
        bytes_.push_back(storedLength(c_.ProductCode, "ProductCode", kMaxCodeText));
        bytes_.push_back(storedLength(c_.ProductVersion, "ProductVersion", kMaxCodeText));
        bytes_.push_back(storedLength(c_.TransformMSI, "TransformMSI"));
        putText(bytes_, c_.packageFileName);
        putText(bytes_, c_.ProductCode);
        putText(bytes_, c_.ProductVersion);
        putText(bytes_, c_.TransformMSI);
    }

    void putLengthTable() {
        uint8_t table[vexa::kLengthTableSize] = {};
        table[vexa::kCharSet] = c_.CharSet;
        table[vexa::kCharSize] = c_.CharSize;
        size_t font = c_.CharFont.size() + c_.ProductName.size() + c_.initCaption.size() + 3;
        if (font > 255)
            throw PackError("CharFont, ProductName and the initialisation caption (VexaInitPrefix, VexaInitSuffix) "
                            "together take " + std::to_string(font) + " bytes, at most 255 fit");
        table[vexa::kFontBlockLength] = static_cast<uint8_t>(font);
        table[vexa::kPasswordLength] = storedLength(c_.storedPassword, "Password");
        for (int i = 0; i < vexa::kMessagePartCount; ++i)
            table[vexa::kMessagePartLengthIndex[i]] = storedLength(c_.messages[i], kMessageKeys[i]);
        table[vexa::kPackageLocationLength] = storedLength(c_.packageLocation, "PackageLocation");
        table[vexa::kRuntime9XLength] = storedLength(c_.runtimeUrl[kSlot9X], kRuntimeUrlKeys[kSlot9X]);
        table[vexa::kRuntimeNTLength] = storedLength(c_.runtimeUrl[kSlotNT], kRuntimeUrlKeys[kSlotNT]);
        table[vexa::kRuntimeDotNetLength] = storedLength(c_.runtimeUrl[kSlotDotNet], kRuntimeUrlKeys[kSlotDotNet]);
        table[vexa::kRuntimeDotNetUpdateLength] =
            storedLength(c_.runtimeUrl[kSlotDotNetUpdate], kRuntimeUrlKeys[kSlotDotNetUpdate]);
        table[vexa::kLanguagePromptLength] = storedLength(c_.languagePrompt, "VexaInitLangPrompt");
        table[vexa::kFirstLanguageLength] = storedLength(c_.firstLanguage, "VexaInitLangDefault");
        if (c_.furtherLanguages.size() > kMaxFurtherLanguages)
            throw PackError("Language" + std::to_string(kMaxFurtherLanguages + 1) + ": at most " +
                            std::to_string(kMaxFurtherLanguages) + " further languages fit");
        table[vexa::kFurtherLanguageCount] = static_cast<uint8_t>(c_.furtherLanguages.size());
        bytes_.insert(bytes_.end(), table, table + vexa::kLengthTableSize);
    }

    // The scrambled password, then one byte that the launcher never examines.
    void putPassword() {
        bytes_.insert(bytes_.end(), c_.storedPassword.begin(), c_.storedPassword.end());
        bytes_.push_back(0);
    }

    void putFurtherLanguages() {
        for (size_t i = 0; i < c_.furtherLanguages.size(); ++i) {
            const std::string& entry = c_.furtherLanguages[i];
            if (entry.size() > kMaxLanguageEntryText)
                throw PackError("Language" + std::to_string(i + 1) + ": " + std::to_string(entry.size()) +
                                " bytes, at most " + std::to_string(kMaxLanguageEntryText) + " fit");
            uint16_t length = static_cast<uint16_t>(entry.size() + 1);
            bytes_.push_back(static_cast<uint8_t>(length));
            bytes_.push_back(static_cast<uint8_t>(length >> 8));
            putText(bytes_, entry);
        }
    }

    const BlockContents& c_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

void storeLittleEndian32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void putLittleEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
    uint8_t word[4];
    storeLittleEndian32(word, value);
    bytes.insert(bytes.end(), word, word + 4);
}

std::vector<uint8_t> serializeBlock(const BlockContents& contents) { return BlockBuilder(contents).build(); }

}  // namespace vexapack
