// The payload section locator and the ConfigBlock reader. Neither validates
// the block beyond what our buffers need: a wrong length shifts the reads
// behind it, and the fault then shows as a CRC mismatch of the next stream.

#include "format/config_block.h"

#include <cstring>

#include "format/block_fields.h"
#include "format/little_endian.h"

namespace vexa {

namespace {

constexpr int64_t kLfanewOffset = 60;
constexpr int64_t kSectionCountOffset = 6;       // from the PE header
constexpr int64_t kDirectoryCountOffset = 116;   // NumberOfRvaAndSizes of a 32-bit optional header
constexpr int64_t kFirstDirectoryOffset = 120;
constexpr int64_t kSectionHeaderSize = 40;
constexpr int64_t kRawSizeField = 16;
constexpr int64_t kRawOffsetField = 20;

bool isPayloadSectionName(const uint8_t* name) {
    // Eight bytes, NUL-padded; compared up to the NUL.
    return std::strncmp(reinterpret_cast<const char*>(name), kPayloadSectionName, 8) == 0;
}

bool readWord(ByteSource& source, int32_t& value) {
    uint8_t bytes[4];
    if (!source.readExact(bytes, 4)) return false;
    value = static_cast<int32_t>(loadLittleEndian32(bytes));
    return true;
}

// Reads a stored string of length bytes (NUL included) into a buffer of
// capacity bytes; the text is cut at the capacity and always terminated.
bool readStoredString(ByteSource& source, uint32_t length, char* buffer, uint32_t capacity) {
    uint32_t kept = length < capacity ? length : capacity;
    if (!source.readExact(buffer, static_cast<int32_t>(kept))) return false;
    buffer[kept < capacity ? kept : capacity - 1] = '\0';
    return length == kept || source.skip(length - kept);
}

// The header words, read by row, become the block's named settings.
bool takeHeader(ConfigBlock& block, const int32_t* words) {
    block.reserved0 = words[0];
    block.streamSizeNT = words[1];
    block.expectedFileSize = words[2];
    block.requiredVersionMS = static_cast<uint32_t>(words[3]);
    block.requiredVersionLS = static_cast<uint32_t>(words[4]);
    block.streamSize9X = words[5];
    block.streamSizePackage = words[6];
    block.reserved7 = words[7];
    block.reserved8 = words[8];
    if (block.streamSizeNT < 0) {
        // The magnitude of INT32_MIN has no int32 form: no block holds it.
        if (block.streamSizeNT == INT32_MIN) return false;
        block.streamSizeNT = -block.streamSizeNT;
        block.dotNetMode = true;
    }
    return true;
}
static_assert(static_cast<int>(BlockField::Reserved8) == kHeaderWordCount - 1, "the header words come first");

// The launcher's code buffers hold 128 bytes; a longer name is damage.
bool namesFit(const uint8_t* lengths) {
    for (int row = 0; row < kBlockFieldCount; ++row) {
        const FieldLayout& part = kBlockLayout[row];
        if (part.shape == FieldShape::Name && lengths[part.slot] > part.maxLength) return false;
    }
    return true;
}

// What the walk keeps until the fields that follow use it.
struct ReadState {
    int32_t header[kHeaderWordCount] = {};
    uint8_t nameLengths[kNameCount] = {};
};

bool readField(ByteSource& source, ConfigBlock& block, BlockField field, ReadState& state) {
    const FieldLayout& part = layoutOf(field);
    uint8_t* nameLengths = state.nameLengths;
    switch (part.shape) {
        case FieldShape::Word:
            return readWord(source, field < BlockField::DelayReboot ? state.header[static_cast<int>(field)]
                                                                    : block.runtime(runtimeOfField(field)).downloadSize);
        case FieldShape::Byte: return source.readExact(&block.delayReboot, 1);
        case FieldShape::NameLengths: return source.readExact(nameLengths, kNameCount) && namesFit(nameLengths);
        case FieldShape::LengthTable: return source.readExact(block.lengthTable, kLengthTableSize);
        case FieldShape::Name:
        case FieldShape::Text: {
            // Every buffer holds 256 bytes but the code names' 128, which
            // namesFit has checked: no stored text is ever cut.
            const uint8_t length = part.shape == FieldShape::Name ? nameLengths[part.slot]
                                                                  : block.length(static_cast<LengthIndex>(part.slot));
            FieldText text = fieldText(block, field);
            return readStoredString(source, length, text.text, text.capacity);
        }
        case FieldShape::LanguageEntries: break;   // the language step's, after the block
    }
    return false;
}

// The string after the first NUL at or behind text, if it ends inside the block.
const char* nextFontString(const char* block, const char* text) {
    const char* end = block + sizeof(ConfigBlock::fontBlock);
    const char* nul = static_cast<const char*>(std::memchr(text, '\0', static_cast<size_t>(end - text)));
    if (nul == nullptr || nul + 1 >= end) return nullptr;
    const char* next = nul + 1;
    return std::memchr(next, '\0', static_cast<size_t>(end - next)) ? next : nullptr;
}

}  // namespace

const char* ConfigBlock::ProductName() const {
    const char* name = nextFontString(fontBlock, fontBlock);
    return name ? name : "";
}

const char* ConfigBlock::initCaption() const {
    const char* name = nextFontString(fontBlock, fontBlock);
    const char* caption = name ? nextFontString(fontBlock, name) : nullptr;
    return caption ? caption : "";
}

FieldText fieldText(ConfigBlock& block, BlockField field) {
    auto of = [](auto& text) { return FieldText{text.buffer(), static_cast<uint32_t>(text.capacity())}; };
    switch (field) {
        case BlockField::PackageFileName: return of(block.packageFileName);
        case BlockField::ProductCode: return of(block.productCode);
        case BlockField::ProductVersion: return of(block.productVersion);
        case BlockField::TransformMSI: return of(block.transformMSI);
        case BlockField::FontBlock: return {block.fontBlock, sizeof block.fontBlock};
        case BlockField::Password: return {block.storedPassword, sizeof block.storedPassword};
        case BlockField::PackageLocation: return of(block.packageLocation);
        default: break;
    }
    if (field >= BlockField::CmdLine && field <= BlockField::MinVerMessage)
        return of(block.messages[static_cast<int>(field) - static_cast<int>(BlockField::CmdLine)]);
    if (layoutOf(field).shape == FieldShape::Text && field >= BlockField::Runtime9XUrl &&
        field <= BlockField::RuntimeDotNetUpdateUrl)
        return of(block.runtime(runtimeOfField(field)).url);
    return {};
}

SectionSearch locatePayloadSection(ByteSource& source, uint8_t* probe, PayloadSection& section) {
    section = PayloadSection{};
    if (!source.seekTo(0)) return SectionSearch::NotFound;
    int32_t got = source.read(probe, kHeaderProbeSize);
    if (got < kLfanewOffset + 4 || probe[0] != 'M' || probe[1] != 'Z') return SectionSearch::NotFound;

    // 64-bit offsets: an e_lfanew or directory count near 2^32 must not wrap
    // back into the probe.
    const int64_t available = got;
    const int64_t pe = loadLittleEndian32(probe + kLfanewOffset);
    if (pe + kFirstDirectoryOffset > available) return SectionSearch::NotFound;
    const uint32_t count = loadLittleEndian16(probe + pe + kSectionCountOffset);
    const int64_t table = pe + kFirstDirectoryOffset + 8 * int64_t{loadLittleEndian32(probe + pe + kDirectoryCountOffset)};

    for (uint32_t i = 0; i < count; ++i) {
        const int64_t header = table + kSectionHeaderSize * i;
        if (header + kSectionHeaderSize > available) return SectionSearch::NotFound;
        if (!isPayloadSectionName(probe + header)) continue;
        section.headerOffset = static_cast<uint32_t>(header);
        section.rawSize = loadLittleEndian32(probe + header + kRawSizeField);
        section.rawOffset = loadLittleEndian32(probe + header + kRawOffsetField);
        if (!source.seekTo(section.rawOffset)) return SectionSearch::NotFound;
        return section.rawSize >= kMinimumPayloadSize ? SectionSearch::Payload : SectionSearch::SideConfiguration;
    }
    return SectionSearch::NotFound;
}

bool readConfigBlock(ByteSource& source, ConfigBlock& block) {
    block = ConfigBlock{};
    ReadState state;
    for (int row = 0; row < static_cast<int>(BlockField::LanguagePrompt); ++row)
        if (!readField(source, block, fieldAt(row), state)) return false;
    if (!takeHeader(block, state.header)) return false;
    if (block.length(kRuntimeDotNetLength) > 1 || block.length(kRuntimeDotNetUpdateLength) > 1) block.dotNetMode = true;
    return true;
}

uint32_t readTransformLength(ByteSource& source) {
    uint8_t bytes[4];
    return source.readExact(bytes, 4) ? loadLittleEndian32(bytes) : 0;
}

}  // namespace vexa
