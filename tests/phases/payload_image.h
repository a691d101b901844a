#pragma once
// A hand-made launcher image for phase tests: a minimal PE header with a
// ".VEXA" section, a ConfigBlock written field by field, and the streams.
// Written independently of vexapack, so that the two cross-check each other.

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::test {

uint32_t ReferenceCrc32(const std::vector<uint8_t>& data);

struct PayloadSpec {
    int32_t streamSizeNT = 0;
    int32_t expectedFileSize = 0;      // -1: the final size of the image
    uint32_t requiredVersionMS = 0;
    uint32_t requiredVersionLS = 0;
    int32_t streamSize9X = 0;
    uint8_t delayReboot = 0;
    std::string packageFileName = "PRODUCT.TMP";
    std::string productCode = "{11111111-2222-3333-4444-555555555555}";
    std::string productVersion = "2.0.0";
    std::string transformMsi;
    uint8_t charSet = 0;
    uint8_t charSize = 8;
    std::string charFont = "MS Sans Serif";
    std::string productName = "Test Product";
    std::string initCaption = "Initializing Vexa Installation Wizard...";
    std::vector<uint8_t> storedPassword;   // empty: no password (one NUL)
    // CmdLine, AdminError, ExistError, SpaceError, CRCError, Reboot, Internet, MinVerMessage
    std::string messages[8];
    std::string packageLocation;
    std::string runtimeUrls[4];            // 9x, NT, .NET, .NET update
    int32_t downloadSizes[4] = {};
    std::string languagePrompt;
    std::string firstLanguage;
    std::vector<std::string> furtherLanguages;

    std::vector<uint8_t> runtime9X, runtimeNT;   // raw stream bytes (content + trailer), if any
    std::vector<uint8_t> package;                // content; the trailer is added
    std::vector<std::vector<uint8_t>> transforms;
    bool omitPackageStream = false;
};

struct PayloadImage {
    std::vector<uint8_t> bytes;
    size_t sectionHeaderOffset = 0;
    size_t sectionStart = 0;
    size_t packageStreamOffset = 0;   // first content byte of the package stream
};

// The ConfigBlock and streams alone (what goes into the section).
std::vector<uint8_t> BuildSectionData(const PayloadSpec& spec, size_t* packageOffsetInSection = nullptr);

// A whole image; the section is padded to at least minimumRawSize bytes.
PayloadImage BuildImage(const PayloadSpec& spec, uint32_t minimumRawSize = 1024);

// An image whose ".VEXA" section holds only `rawSize` zero bytes.
PayloadImage BuildStubImage(uint32_t rawSize);

// A stream's bytes with its CRC trailer.
std::vector<uint8_t> WithTrailer(const std::vector<uint8_t>& content);

}  // namespace vexa::test
