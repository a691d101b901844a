#pragma once
// The ConfigBlock and language list as vexapack writes them: the exact bytes
// that the launcher's readConfigBlock and language step read back.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/payload_layout.h"

namespace vexapack {

enum RuntimeSlot { kSlot9X = 0, kSlotNT = 1, kSlotDotNet = 2, kSlotDotNetUpdate = 3, kRuntimeSlotCount = 4 };

struct BlockContents {
    int32_t streamSizeNT = 0;        // stored negative in .NET mode
    int32_t expectedFileSize = 0;
    uint32_t requiredVersionMS = 0;
    uint32_t requiredVersionLS = 0;
    int32_t streamSize9X = 0;
    int32_t streamSizePackage = 0;
    uint8_t DelayReboot = 0;

    std::string packageFileName, ProductCode, ProductVersion, TransformMSI;

    uint8_t CharSet = 0;
    uint8_t CharSize = 8;            // bit 7: always ask for the language
    std::string CharFont, ProductName, initCaption;

    std::string storedPassword;      // scrambled; empty = no password

    std::array<std::string, vexa::kMessagePartCount> messages;   // CmdLine first, in stored order
    std::string packageLocation;
    std::array<std::string, kRuntimeSlotCount> runtimeUrl;        // 9x, NT, .NET, .NET update
    std::array<int32_t, kRuntimeSlotCount> downloadSize = {};

    std::string languagePrompt, firstLanguage;
    std::vector<std::string> furtherLanguages;
};

// The setting names used in error messages, in stored message order.
extern const char* const kMessageKeys[vexa::kMessagePartCount];

constexpr size_t kMaxStoredText = 254;        // one length byte, NUL included
constexpr size_t kMaxCodeText = vexa::kMaxCodeLength - 1;
constexpr size_t kMaxLanguageEntryText = 519; // the launcher's 520-byte entry buffer
constexpr size_t kMaxFurtherLanguages = 255;

// Serialises the block (parts 1 to 16). Throws PackError naming the setting
// whose text does not fit its stored length.
std::vector<uint8_t> serializeBlock(const BlockContents& contents);

// The byte offset of the expectedFileSize word inside the block.
constexpr size_t kExpectedFileSizeOffset = 8;

void putLittleEndian32(std::vector<uint8_t>& bytes, uint32_t value);
void storeLittleEndian32(uint8_t* at, uint32_t value);

}  // namespace vexapack
