#pragma once
// The parts of the ConfigBlock in stored order: the one description that the
// reader (readConfigBlock) and the writer (writeConfigBlock) both walk. The
// enumerators of BlockField are the rows of kBlockLayout, in the same order,
// so a field's position in the block follows from its place here.

#include <cstddef>
#include <cstdint>

#include "format/payload_layout.h"

namespace vexa {

enum class BlockField : uint8_t {
    // the nine header words
    Reserved0, StreamSizeNT, ExpectedFileSize, RequiredVersionMS, RequiredVersionLS,
    StreamSize9X, StreamSizePackage, Reserved7, Reserved8,
    DelayReboot,
    NameLengths,
    PackageFileName, ProductCode, ProductVersion, TransformMSI,
    LengthTable,
    FontBlock,   // CharFont \0 ProductName \0 initCaption \0
    Password,
    // the message part
    CmdLine, AdminError, ExistError, SpaceError, CrcError, Reboot, Internet, MinVerMessage,
    PackageLocation,
    Runtime9XUrl, Runtime9XSize, RuntimeNTUrl, RuntimeNTSize,
    RuntimeDotNetUrl, RuntimeDotNetSize, RuntimeDotNetUpdateUrl, RuntimeDotNetUpdateSize,
    // read by the language step, after readConfigBlock
    LanguagePrompt, FirstLanguage,
    FurtherLanguages,
    None,   // not a field of the block
};

enum class FieldShape : uint8_t {
    Word,              // int32, little-endian
    Byte,              // uint8
    NameLengths,       // one uint8 per name, in the names' order
    Name,              // a string; `slot` is the index of its length among the name lengths
    LengthTable,       // kLengthTableSize uint8
    Text,              // a string (the font block: three); its length is LengthTable[slot]
    LanguageEntries,   // LengthTable[slot] x (uint16 length, entry)
};

// Three bytes a row: the stub carries this table.
struct FieldLayout {
    FieldShape shape;
    uint8_t slot;
    // Names and texts: the most stored bytes, NUL included, that the launcher
    // takes (a ProductCode buffer holds 128; one length byte counts up to
    // 255). Language entries have a 16-bit length: kMaxLanguageEntryLength.
    uint8_t maxLength;
};

namespace layout_rows {
constexpr FieldLayout word{FieldShape::Word, 0, 0};
constexpr FieldLayout name(uint8_t slot, uint8_t maxLength = 255) { return {FieldShape::Name, slot, maxLength}; }
constexpr FieldLayout text(LengthIndex slot) { return {FieldShape::Text, static_cast<uint8_t>(slot), 255}; }
}  // namespace layout_rows

// The language step's entry buffer holds 520 bytes; the count is one byte.
constexpr uint16_t kMaxLanguageEntryLength = 520;
constexpr size_t kMaxFurtherLanguages = 255;

constexpr FieldLayout kBlockLayout[] = {
    layout_rows::word, layout_rows::word, layout_rows::word, layout_rows::word, layout_rows::word,
    layout_rows::word, layout_rows::word, layout_rows::word, layout_rows::word,
    {FieldShape::Byte, 0, 0},
    {FieldShape::NameLengths, kNameCount, 0},
    layout_rows::name(0), layout_rows::name(1, kMaxCodeLength), layout_rows::name(2, kMaxCodeLength),
    layout_rows::name(3),
    {FieldShape::LengthTable, kLengthTableSize, 0},
    layout_rows::text(kFontBlockLength),
    layout_rows::text(kPasswordLength),
    layout_rows::text(kCmdLineLength), layout_rows::text(kAdminErrorLength), layout_rows::text(kExistErrorLength),
    layout_rows::text(kSpaceErrorLength), layout_rows::text(kCrcErrorLength), layout_rows::text(kRebootLength),
    layout_rows::text(kInternetLength), layout_rows::text(kMinVerMessageLength),
    layout_rows::text(kPackageLocationLength),
    layout_rows::text(kRuntime9XLength), layout_rows::word, layout_rows::text(kRuntimeNTLength), layout_rows::word,
    layout_rows::text(kRuntimeDotNetLength), layout_rows::word,
    layout_rows::text(kRuntimeDotNetUpdateLength), layout_rows::word,
    layout_rows::text(kLanguagePromptLength), layout_rows::text(kFirstLanguageLength),
    {FieldShape::LanguageEntries, kFurtherLanguageCount, 0},
};
static_assert(sizeof kBlockLayout / sizeof kBlockLayout[0] == static_cast<size_t>(BlockField::None),
              "one layout row per field");

constexpr int kBlockFieldCount = static_cast<int>(BlockField::None);

constexpr const FieldLayout& layoutOf(BlockField field) { return kBlockLayout[static_cast<int>(field)]; }
constexpr BlockField fieldAt(int row) { return static_cast<BlockField>(row); }

// The most stored bytes (NUL included) and text bytes (without it) of a string field.
constexpr uint32_t maxStoredLength(BlockField field) {
    return field == BlockField::FurtherLanguages ? kMaxLanguageEntryLength : layoutOf(field).maxLength;
}
constexpr uint32_t maxTextBytes(BlockField field) { return maxStoredLength(field) - 1u; }

// The eight message texts and the four runtime sources are runs of fields.
constexpr BlockField messageField(int message) {
    return static_cast<BlockField>(static_cast<int>(BlockField::CmdLine) + message);
}
constexpr BlockField runtimeUrlField(RuntimeKind kind) {
    return static_cast<BlockField>(static_cast<int>(BlockField::Runtime9XUrl) + 2 * static_cast<int>(kind));
}
constexpr BlockField runtimeSizeField(RuntimeKind kind) {
    return static_cast<BlockField>(static_cast<int>(runtimeUrlField(kind)) + 1);
}
// The LengthTable entry that holds a text field's stored length.
constexpr LengthIndex lengthIndexOf(BlockField text) { return static_cast<LengthIndex>(layoutOf(text).slot); }
constexpr RuntimeKind runtimeOfField(BlockField urlOrSize) {
    return static_cast<RuntimeKind>((static_cast<int>(urlOrSize) - static_cast<int>(BlockField::Runtime9XUrl)) / 2);
}

constexpr bool messagesFollowTheirLengthIndices() {
    for (int i = 0; i < kMessagePartCount; ++i)
        if (layoutOf(messageField(i)).slot != kMessagePartLengthIndex[i]) return false;
    return true;
}
static_assert(messagesFollowTheirLengthIndices());
static_assert(layoutOf(runtimeUrlField(RuntimeKind::RuntimeDotNetUpdate)).slot == kRuntimeDotNetUpdateLength);
static_assert(layoutOf(runtimeSizeField(RuntimeKind::RuntimeDotNetUpdate)).shape == FieldShape::Word);

}  // namespace vexa
