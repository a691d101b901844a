#pragma once
// The payload layout: the one description of the ".VEXA" section, read by the
// launcher and written by vexapack.
//
//   .VEXA section (PointerToRawData ..), little-endian, no padding:
//
//   +-- ConfigBlock ------------------------------------------------------+
//   | 9 x int32 header: reserved0, streamSizeNT (<0: .NET mode),           |
//   |   expectedFileSize, requiredVersionMS, requiredVersionLS,            |
//   |   streamSize9X, streamSizePackage, reserved7, reserved8              |
//   | uint8 DelayReboot                                                    |
//   | 4 x uint8 name lengths, then packageFileName, ProductCode,           |
//   |   ProductVersion, TransformMSI (each with its NUL)                   |
//   | 20 x uint8 LengthTable (see LengthIndex)                             |
//   | font block: CharFont\0 ProductName\0 initCaption\0                   |
//   | stored password (passwordLength bytes; 1 = none)                     |
//   | 8 message texts: CmdLine AdminError ExistError SpaceError CRCError   |
//   |   Reboot Internet MinVerMessage                                      |
//   | package location                                                     |
//   | 9x / NT / .NET / .NET update runtime URL, each + int32 download size |
//   | language prompt, first language entry                                |
//   | furtherLanguageCount x (uint16 length, entry)                        |
//   +---------------------------------------------------------------------+
//   | first runtime stream  (9x, or .NET Framework in .NET mode)          |
//   | second runtime stream (NT, or .NET update in .NET mode)             |
//   | package stream (absent when the package location is set)            |
//   | furtherLanguageCount x (uint32 length L, transform stream of L)     |
//   +---------------------------------------------------------------------+
//
//   A stream of size n+4 is n content bytes and the CRC-32 of the
//   (descrambled) content as uint32. Size 0: absent. Every string length
//   counts the NUL; every length byte is unsigned.

#include <cstdint>

#include "base/fixed_text.h"

namespace vexa {

constexpr char kPayloadSectionName[] = ".VEXA";
constexpr int32_t kHeaderProbeSize = 1536;        // the launcher examines this much of its PE header
constexpr uint32_t kMinimumPayloadSize = 1024;    // a smaller .VEXA section means side configuration
constexpr int32_t kHeaderWordCount = 9;
constexpr int32_t kNameCount = 4;
constexpr int32_t kLengthTableSize = 20;
constexpr int32_t kFixedPartSize = kHeaderWordCount * 4 + 1 + kNameCount + kLengthTableSize;  // 61
constexpr int32_t kStreamTrailerSize = 4;
constexpr uint32_t kMaxCodeLength = 128;           // ProductCode and ProductVersion buffers

// Indices of the LengthTable.
enum LengthIndex : int {
    kCharSet = 0,
    kCharSize = 1,
    kFontBlockLength = 2,
    kPasswordLength = 3,
    kCmdLineLength = 4,
    kAdminErrorLength = 5,
    kExistErrorLength = 6,
    kSpaceErrorLength = 7,
    kCrcErrorLength = 8,
    kRebootLength = 9,
    kInternetLength = 10,
    kPackageLocationLength = 11,
    kRuntime9XLength = 12,
    kRuntimeNTLength = 13,
    kRuntimeDotNetLength = 14,
    kLanguagePromptLength = 15,
    kFirstLanguageLength = 16,
    kRuntimeDotNetUpdateLength = 17,
    kFurtherLanguageCount = 18,
    kMinVerMessageLength = 19,
};

constexpr uint8_t kAlwaysAskLanguageBit = 0x80;   // in CharSize

// The four runtimes that a setup can ensure: Windows Installer for 9x and NT,
// or (".NET mode") the .NET Framework and its update. Each has a stream and a
// URL with its download size.
enum class RuntimeKind : uint8_t { Runtime9X, RuntimeNT, RuntimeDotNet, RuntimeDotNetUpdate };
constexpr int kRuntimeKindCount = 4;
constexpr RuntimeKind kRuntimeKinds[kRuntimeKindCount] = {RuntimeKind::Runtime9X, RuntimeKind::RuntimeNT,
                                                          RuntimeKind::RuntimeDotNet, RuntimeKind::RuntimeDotNetUpdate};

// The eight texts of the message part, in stored order, with their lengths'
// LengthTable indices.
constexpr int kMessagePartCount = 8;
constexpr LengthIndex kMessagePartLengthIndex[kMessagePartCount] = {
    kCmdLineLength, kAdminErrorLength, kExistErrorLength, kSpaceErrorLength,
    kCrcErrorLength, kRebootLength, kInternetLength, kMinVerMessageLength};

// A stored text of the block. A one-byte length counts its NUL, so 254
// bytes of text are the most a writer stores; a damaged block may hold 255
// without a terminator, which still fits and reads as one text.
using BlockText = FixedText<256>;

struct RuntimeSource {
    BlockText url;
    int32_t downloadSize = 0;
};

// The one record of the ConfigBlock up to its language list: the reader
// (readConfigBlock) fills it, every text read once in the block's order; the
// writer (writeConfigBlock) stores it; vexapack fills it for a build. In
// side configuration mode the side file reader fills the same fields.
struct ConfigBlock {
    // header words; streamSizeNT is kept positive (dotNetMode says the rest)
    int32_t reserved0 = 0;
    int32_t streamSizeNT = 0;
    int32_t expectedFileSize = 0;
    uint32_t requiredVersionMS = 0;
    uint32_t requiredVersionLS = 0;
    int32_t streamSize9X = 0;
    int32_t streamSizePackage = 0;
    int32_t reserved7 = 0;
    int32_t reserved8 = 0;

    uint8_t delayReboot = 0;

    FixedText<256> packageFileName;
    FixedText<128> productCode;
    FixedText<128> productVersion;
    FixedText<256> transformMSI;

    // As read. The writer stores CharSet and CharSize from here and works
    // out every length from the texts themselves.
    uint8_t lengthTable[kLengthTableSize] = {};

    // CharFont \0 ProductName \0 initCaption \0
    char fontBlock[256] = {};
    // Scrambled, so it may hold NUL bytes: its length is passwordLength().
    char storedPassword[256] = {};

    BlockText messages[kMessagePartCount];   // CmdLine first, in stored order
    BlockText packageLocation;
    RuntimeSource runtime9X;
    RuntimeSource runtimeNT;
    RuntimeSource runtimeDotNet;
    RuntimeSource runtimeDotNetUpdate;

    bool dotNetMode = false;          // set by a negative streamSizeNT or a .NET URL

    uint8_t length(LengthIndex index) const { return lengthTable[index]; }
    uint8_t CharSet() const { return lengthTable[kCharSet]; }
    uint8_t CharSize() const { return lengthTable[kCharSize]; }
    uint8_t passwordLength() const { return lengthTable[kPasswordLength]; }
    uint8_t furtherLanguageCount() const { return lengthTable[kFurtherLanguageCount]; }
    bool hasPackageLocation() const { return lengthTable[kPackageLocationLength] > 1; }

    const char* CharFont() const { return fontBlock; }
    // The second and third strings of the font block (bounded to the block).
    const char* ProductName() const;
    const char* initCaption() const;

    RuntimeSource& runtime(RuntimeKind kind) {
        return kind == RuntimeKind::Runtime9X   ? runtime9X
               : kind == RuntimeKind::RuntimeNT ? runtimeNT
               : kind == RuntimeKind::RuntimeDotNet ? runtimeDotNet
                                                    : runtimeDotNetUpdate;
    }
    const RuntimeSource& runtime(RuntimeKind kind) const { return const_cast<ConfigBlock*>(this)->runtime(kind); }
};

}  // namespace vexa
