// The payload section locator and the ConfigBlock reader. Neither validates
// the block beyond what our buffers need: a wrong length shifts the reads
// behind it, and the fault then shows as a CRC mismatch of the next stream.

#include "format/config_block.h"

#include <cstring>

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

template <size_t Capacity>
bool readName(ByteSource& source, uint8_t length, FixedText<Capacity>& text) {
    return readStoredString(source, length, text.buffer(), static_cast<uint32_t>(Capacity));
}

// Records where a string stands and moves past it.
bool notePlace(ByteSource& source, uint8_t length, StringPlace& place) {
    place.offset = source.position();
    place.length = length;
    return place.offset >= 0 && source.skip(length);
}

bool readRuntimeSource(ByteSource& source, uint8_t urlLength, RuntimeSource& runtime) {
    return notePlace(source, urlLength, runtime.url) && readWord(source, runtime.downloadSize);
}

bool readHeader(ByteSource& source, ConfigBlock& block) {
    int32_t words[kHeaderWordCount];
    for (int32_t& word : words)
        if (!readWord(source, word)) return false;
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
    return source.readExact(&block.DelayReboot, 1);
}

bool readNames(ByteSource& source, ConfigBlock& block) {
    uint8_t lengths[kNameCount];
    if (!source.readExact(lengths, kNameCount)) return false;
    // The launcher's code buffers hold 128 bytes; a longer one is damage.
    if (lengths[1] > kMaxCodeLength || lengths[2] > kMaxCodeLength) return false;
    return readName(source, lengths[0], block.packageFileName) && readName(source, lengths[1], block.ProductCode) &&
           readName(source, lengths[2], block.ProductVersion) && readName(source, lengths[3], block.TransformMSI);
}

bool skipMessages(ByteSource& source, ConfigBlock& block) {
    block.messageBase = source.position();
    if (block.messageBase < 0) return false;
    int64_t total = 0;
    for (LengthIndex index : kMessagePartLengthIndex) total += block.length(index);
    return source.skip(total);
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
    if (!readHeader(source, block) || !readNames(source, block)) return false;
    if (!source.readExact(block.lengthTable, kLengthTableSize)) return false;
    // Both fields hold 256 bytes, so a one-byte length always fits and the
    // last byte stays a terminator.
    if (!source.readExact(block.fontBlock, block.length(kFontBlockLength))) return false;
    if (!source.readExact(block.storedPassword, block.passwordLength())) return false;
    if (!skipMessages(source, block)) return false;
    if (!notePlace(source, block.length(kPackageLocationLength), block.packageLocation)) return false;
    if (!readRuntimeSource(source, block.length(kRuntime9XLength), block.runtime9X) ||
        !readRuntimeSource(source, block.length(kRuntimeNTLength), block.runtimeNT) ||
        !readRuntimeSource(source, block.length(kRuntimeDotNetLength), block.runtimeDotNet) ||
        !readRuntimeSource(source, block.length(kRuntimeDotNetUpdateLength), block.runtimeDotNetUpdate))
        return false;
    if (block.length(kRuntimeDotNetLength) > 1 || block.length(kRuntimeDotNetUpdateLength) > 1) block.dotNetMode = true;
    return true;
}

bool readStringAt(ByteSource& source, const StringPlace& place, char* buffer, uint32_t capacity) {
    if (capacity == 0) return false;
    buffer[0] = '\0';
    const int64_t here = source.position();
    if (here < 0 || !source.seekTo(place.offset)) return false;
    uint32_t wanted = place.length < capacity ? place.length : capacity - 1;
    int32_t got = source.read(buffer, static_cast<int32_t>(wanted));
    buffer[got > 0 ? got : 0] = '\0';
    bool restored = source.seekTo(here);
    return restored && got == static_cast<int32_t>(wanted);
}

int64_t messageOffset(const ConfigBlock& block, LengthIndex message) {
    int64_t offset = block.messageBase;
    for (LengthIndex index : kMessagePartLengthIndex) {
        if (index == message) return offset;
        offset += block.length(index);
    }
    return -1;   // not a message text
}

uint32_t readTransformLength(ByteSource& source) {
    uint8_t bytes[4];
    return source.readExact(bytes, 4) ? loadLittleEndian32(bytes) : 0;
}

}  // namespace vexa
