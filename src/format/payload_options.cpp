#include "format/payload_options.h"

#include <cstring>

#include "format/little_endian.h"

namespace vexa {

namespace {

void takeFields(const uint8_t* fields, uint32_t length, PayloadOptions& options) {
    uint32_t at = 0;
    while (length - at >= kOptionFieldHeaderSize) {
        const uint8_t id = fields[at];
        const uint32_t valueLength = loadLittleEndian16(fields + at + 1);
        const uint8_t* value = fields + at + kOptionFieldHeaderSize;
        at += kOptionFieldHeaderSize;
        if (valueLength > length - at) return;
        at += valueLength;
        const uint32_t kind = id - kRuntimePinField;   // wraps for ids below the pins
        if (kind < kRuntimeKindCount && valueLength == kSha256Size) {
            std::memcpy(options.pins[kind], value, kSha256Size);
            options.pinned = static_cast<uint8_t>(options.pinned | 1 << kind);
        } else if (id == kLogFolderField && valueLength >= 1 && valueLength <= kMaxLogFolderLength &&
                   std::memchr(value, '\0', valueLength) == nullptr) {
            std::memcpy(options.logFolder, value, valueLength);
            options.logFolder[valueLength] = '\0';
        }
    }
}

uint8_t* putField(uint8_t* at, uint8_t id, const void* value, uint16_t length) {
    at[0] = id;
    storeLittleEndian16(at + 1, length);
    std::memcpy(at + kOptionFieldHeaderSize, value, length);
    return at + kOptionFieldHeaderSize + length;
}

}  // namespace

void readPayloadOptions(ByteSource& source, uint32_t sectionOffset, uint32_t sectionSize, PayloadOptions& options) {
    options = PayloadOptions{};
    // One read of the section's last bytes: the longest record, or the
    // whole section when it is shorter.
    uint8_t tail[kMaxPayloadOptionsSize];
    const uint32_t count = sectionSize < sizeof tail ? sectionSize : sizeof tail;
    const int64_t here = source.position();
    const bool read = source.seekTo(int64_t{sectionOffset} + sectionSize - count) &&
                      source.readExact(tail, static_cast<int32_t>(count));
    source.seekTo(here);
    if (!read || count < kPayloadOptionsFlagsOnlySize) return;
    // The flags stand before the tag in both forms; the tags differ in their last byte only.
    const uint8_t* flags = tail + count - kPayloadOptionsFlagsOnlySize;
    const uint8_t* tag = flags + 4;
    static_assert(sizeof kPayloadOptionsTag == 8 && kPayloadOptionsFlagsOnlyTag[7] != kPayloadOptionsTag[7]);
    if (std::memcmp(tag, kPayloadOptionsTag, 7) != 0) return;
    if (tag[7] == kPayloadOptionsTag[7]) {
        if (count < kPayloadOptionsTrailerSize) return;
        // At most the bound, and at most what the section holds before the trailer.
        const uint32_t fieldsLength = loadLittleEndian16(flags - 2);
        if (fieldsLength > count - kPayloadOptionsTrailerSize) return;
        takeFields(flags - 2 - fieldsLength, fieldsLength, options);
    } else if (tag[7] != kPayloadOptionsFlagsOnlyTag[7]) {
        return;
    }
    options.flags = loadLittleEndian32(flags);
}

static_assert(kRuntimeKindCount * (kOptionFieldHeaderSize + kSha256Size) + kOptionFieldHeaderSize +
                      kMaxLogFolderLength <=
                  kMaxOptionFieldsLength,
              "every field the writer knows fits the bound");

uint32_t writePayloadOptions(const PayloadOptions& options, uint8_t (&record)[kMaxPayloadOptionsSize]) {
    uint8_t* at = record;
    for (RuntimeKind kind : kRuntimeKinds)
        if (options.hasPin(kind))
            at = putField(at, static_cast<uint8_t>(kRuntimePinField + static_cast<int>(kind)),
                          options.pins[static_cast<int>(kind)], kSha256Size);
    uint16_t folderLength = 0;
    while (folderLength < kMaxLogFolderLength && options.logFolder[folderLength] != '\0') ++folderLength;
    if (folderLength > 0) at = putField(at, kLogFolderField, options.logFolder, folderLength);
    storeLittleEndian16(at, static_cast<uint16_t>(at - record));
    storeLittleEndian32(at + 2, options.flags);
    std::memcpy(at + 6, kPayloadOptionsTag, sizeof kPayloadOptionsTag);
    return static_cast<uint32_t>(at + kPayloadOptionsTrailerSize - record);
}

}  // namespace vexa
