#pragma once
// Writing a ConfigBlock: the exact bytes that readConfigBlock and the
// language step read back, laid out by walking kBlockLayout. vexapack is its
// user; the launcher never writes one, and its linker drops this code.
//
// Faults are values: the field whose text does not fit and the limit, so the
// caller can name the setting in its own words.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/block_fields.h"

namespace vexa {

// What the block stores, as the writer takes it. Texts are given without
// their NUL; every stored length is computed here.
struct BlockValues {
    int32_t streamSizeNT = 0;        // stored as given: negative in .NET mode
    int32_t expectedFileSize = 0;
    uint32_t requiredVersionMS = 0;
    uint32_t requiredVersionLS = 0;
    int32_t streamSize9X = 0;
    int32_t streamSizePackage = 0;
    uint8_t DelayReboot = 0;

    std::string_view packageFileName, ProductCode, ProductVersion, TransformMSI;

    uint8_t CharSet = 0;
    uint8_t CharSize = 8;            // bit 7: always ask for the language
    std::string_view CharFont, ProductName, initCaption;

    std::string_view storedPassword;   // scrambled; empty = no password

    std::string_view messages[kMessagePartCount];   // CmdLine first, in stored order
    std::string_view packageLocation;
    std::string_view runtimeUrl[kRuntimeKindCount];   // by RuntimeKind
    int32_t downloadSize[kRuntimeKindCount] = {};

    std::string_view languagePrompt, firstLanguage;
    const std::string_view* furtherLanguages = nullptr;
    size_t furtherLanguageCount = 0;
};

struct BlockFault {
    enum class Kind : uint8_t { None, TooLong, TooMany };
    Kind kind = Kind::None;
    BlockField field = BlockField::None;
    // TooLong: the text's bytes without its NUL (the font block: its three
    // strings with their NULs) and the most that fit, counted the same way.
    // TooMany: the number of entries and the most that fit.
    size_t size = 0;
    size_t limit = 0;
    size_t entry = 0;                // FurtherLanguages: the entry at fault, from 1

    explicit operator bool() const { return kind != Kind::None; }
};

// Writes the block into out, never past capacity bytes, and returns the size
// the whole block takes: when that exceeds capacity, call again with a buffer
// of that size. On a fault returns 0 and describes it in fault.
size_t writeConfigBlock(const BlockValues& values, uint8_t* out, size_t capacity, BlockFault& fault);

// The byte offset of the expectedFileSize word inside the block.
constexpr size_t kExpectedFileSizeOffset = 4 * static_cast<size_t>(BlockField::ExpectedFileSize);

}  // namespace vexa
