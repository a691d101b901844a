#pragma once
// The ConfigBlock and language list as vexapack holds them while it plans a
// build; serializeBlock hands them to the format's writer.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/config_block_writer.h"

namespace vexapack {

constexpr size_t slotOf(vexa::RuntimeKind kind) { return static_cast<size_t>(kind); }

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

    std::array<std::string, vexa::kMessagePartCount> messages;     // CmdLine first, in stored order
    std::string packageLocation;
    std::array<std::string, vexa::kRuntimeKindCount> runtimeUrl;   // by slotOf(RuntimeKind)
    std::array<int32_t, vexa::kRuntimeKindCount> downloadSize = {};

    std::string languagePrompt, firstLanguage;
    std::vector<std::string> furtherLanguages;
};

// Serialises the block. Throws PackError naming the setting whose text does
// not fit its stored length.
std::vector<uint8_t> serializeBlock(const BlockContents& contents);

// The PackError text of a fault of the format's writer.
std::string faultMessage(const vexa::BlockFault& fault);

}  // namespace vexapack
