#include "format/payload_options.h"

#include <cstring>

#include "format/little_endian.h"
#include "format/prerequisite.h"

namespace vexa {

namespace {

// The launcher and vexapack's check share these; inlined, so the launcher
// holds one copy of each.

// A launcher text field that the reader takes: a text it knows, then its
// language, the text and its NUL.
[[gnu::always_inline]] inline bool isLauncherTextValue(const uint8_t* value, uint32_t valueLength) {
    return valueLength >= 3 && value[0] < kLauncherTextCount && valueLength - 3 <= kMaxLauncherTextLength &&
           value[valueLength - 1] == '\0';
}

// A prerequisite field that the reader takes: a key it knows, an entry
// number, the text and its NUL.
[[gnu::always_inline]] inline bool isPrerequisiteValue(const uint8_t* value, uint32_t valueLength) {
    return valueLength >= 3 && value[0] < kPrerequisiteKeyCount && value[1] != 0 &&
           valueLength - 3 <= kMaxLauncherTextLength && value[valueLength - 1] == '\0';
}

// The section's last count bytes into tail (at most its size); false when
// they cannot be read. The source's position is kept.
[[gnu::always_inline]] inline bool readTail(ByteSource& source, uint32_t sectionOffset, uint32_t sectionSize,
                                            uint8_t* tail, uint32_t capacity, uint32_t& count) {
    count = sectionSize < capacity ? sectionSize : capacity;
    const int64_t here = source.position();
    const bool read = source.seekTo(int64_t{sectionOffset} + sectionSize - count) &&
                      source.readExact(tail, static_cast<int32_t>(count));
    source.seekTo(here);
    return read && count >= kPayloadOptionsFlagsOnlySize;
}

// The record's flags, and where its fields stand in tail (fieldsLength 0
// for the flags-only form); 0 without a record.
[[gnu::always_inline]] inline uint32_t recordOf(uint8_t* tail, uint32_t count, uint8_t*& fields,
                                                uint32_t& fieldsLength) {
    fields = tail;
    fieldsLength = 0;
    // The flags stand before the tag in both forms; the tags differ in their last byte only.
    const uint8_t* flags = tail + count - kPayloadOptionsFlagsOnlySize;
    const uint8_t* tag = flags + 4;
    static_assert(sizeof kPayloadOptionsTag == 8 && kPayloadOptionsFlagsOnlyTag[7] != kPayloadOptionsTag[7]);
    if (std::memcmp(tag, kPayloadOptionsTag, 7) != 0) return 0;
    if (tag[7] == kPayloadOptionsTag[7]) {
        // At most the bound, and at most what the section holds before the trailer.
        const uint32_t length = count < kPayloadOptionsTrailerSize ? 0 : loadLittleEndian16(flags - 2);
        if (count < kPayloadOptionsTrailerSize || length > count - kPayloadOptionsTrailerSize) return 0;
        fields = tail + count - kPayloadOptionsTrailerSize - length;
        fieldsLength = length;
    } else if (tag[7] != kPayloadOptionsFlagsOnlyTag[7]) {
        return 0;
    }
    return loadLittleEndian32(flags);
}

// The fields stand in options.texts; the text fields are moved to its front.
void takeFields(uint8_t* fields, uint32_t length, PayloadOptions& options) {
    uint32_t at = 0;
    while (length - at >= kOptionFieldHeaderSize) {
        const uint8_t id = fields[at];
        const uint32_t valueLength = loadLittleEndian16(fields + at + 1);
        const uint8_t* value = fields + at + kOptionFieldHeaderSize;
        at += kOptionFieldHeaderSize;
        if (valueLength > length - at) return;
        const uint32_t fieldStart = at - kOptionFieldHeaderSize;
        at += valueLength;
        const uint32_t kind = id - kRuntimePinField;   // wraps for ids below the pins
        if (kind < kRuntimeKindCount && valueLength == kSha256Size) {
            std::memcpy(options.pins[kind], value, kSha256Size);
            options.pinned = static_cast<uint8_t>(options.pinned | 1 << kind);
        } else if (id == kLogFolderField && valueLength >= 1 && valueLength <= kMaxLogFolderLength &&
                   std::memchr(value, '\0', valueLength) == nullptr) {
            std::memcpy(options.logFolder, value, valueLength);
            options.logFolder[valueLength] = '\0';
        } else if (id == kTextCodePageField && valueLength == 2) {
            options.textCodePage = static_cast<uint16_t>(loadLittleEndian16(value));
        } else if ((id == kLauncherTextField && isLauncherTextValue(value, valueLength)) ||
                   (id == kPrerequisiteField && isPrerequisiteValue(value, valueLength))) {
            // Never ahead of the field itself, so no unread field is overwritten.
            std::memmove(options.texts + options.textsLength, fields + fieldStart, at - fieldStart);
            options.textsLength += at - fieldStart;
        }
    }
}

// Returns the place behind the field, so that calls chain; the caller provides the room.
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
    uint8_t* tail = options.texts;
    uint32_t count = 0;
    if (!readTail(source, sectionOffset, sectionSize, tail, sizeof options.texts, count)) return;
    uint8_t* fields = nullptr;
    uint32_t fieldsLength = 0;
    const uint32_t flags = recordOf(tail, count, fields, fieldsLength);
    takeFields(fields, fieldsLength, options);
    options.flags = flags;
    // The tail's other bytes stay: nothing reads past textsLength.
}

uint32_t refusedLauncherTexts(ByteSource& source, uint32_t sectionOffset, uint32_t sectionSize) {
    uint8_t tail[kMaxPayloadOptionsSize];
    uint32_t count = 0;
    if (!readTail(source, sectionOffset, sectionSize, tail, sizeof tail, count)) return 0;
    uint8_t* fields = nullptr;
    uint32_t length = 0;
    recordOf(tail, count, fields, length);
    uint32_t refused = 0;
    for (uint32_t at = 0; length - at >= kOptionFieldHeaderSize;) {
        const uint32_t valueLength = loadLittleEndian16(fields + at + 1);
        if (valueLength > length - at - kOptionFieldHeaderSize) {
            refused += fields[at] == kLauncherTextField ? 1 : 0;   // cut off by the record's end
            break;
        }
        if (fields[at] == kLauncherTextField && !isLauncherTextValue(fields + at + kOptionFieldHeaderSize, valueLength))
            ++refused;
        at += kOptionFieldHeaderSize + valueLength;
    }
    return refused;
}

static_assert(kRuntimeKindCount * (kOptionFieldHeaderSize + kSha256Size) + kOptionFieldHeaderSize +
                      kMaxLogFolderLength + kOptionFieldHeaderSize + 2 + kMaxLauncherTextsLength <=
                  kMaxOptionFieldsLength && kMaxOptionFieldsLength <= 0xFFFF,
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
    if (options.textCodePage != 0) {
        uint8_t codePage[2];
        storeLittleEndian16(codePage, options.textCodePage);
        at = putField(at, kTextCodePageField, codePage, sizeof codePage);
    }
    const uint32_t textsLength = options.textsLength < kMaxLauncherTextsLength ? options.textsLength : 0;
    std::memcpy(at, options.texts, textsLength);
    at += textsLength;
    storeLittleEndian16(at, static_cast<uint16_t>(at - record));
    storeLittleEndian32(at + 2, options.flags);
    std::memcpy(at + 6, kPayloadOptionsTag, sizeof kPayloadOptionsTag);
    return static_cast<uint32_t>(at + kPayloadOptionsTrailerSize - record);
}

namespace {

bool addNumberedText(PayloadOptions& options, uint8_t id, uint8_t which, uint8_t number, const char* text,
                     size_t length) {
    const size_t size = kLauncherTextHeaderSize + length + 1;
    if (length > kMaxLauncherTextLength || options.textsLength + size > kMaxLauncherTextsLength) return false;
    uint8_t* at = options.texts + options.textsLength;
    at[0] = id;
    storeLittleEndian16(at + 1, static_cast<uint16_t>(size - kOptionFieldHeaderSize));
    at[3] = which;
    at[4] = number;
    std::memcpy(at + kLauncherTextHeaderSize, text, length);
    at[size - 1] = '\0';
    options.textsLength += static_cast<uint32_t>(size);
    return true;
}

// The text of that field id, value and number; with orEvery, the one of
// number 0 stands in (ownLanguage, when given, tells which of the two it
// is). Every field here was checked when it was read or added.
const char* findText(const PayloadOptions& options, uint8_t id, uint8_t which, int32_t number, bool orEvery,
                     bool* ownLanguage) {
    const char* found = nullptr;
    if (ownLanguage) *ownLanguage = number != 0;
    for (uint32_t at = 0; at < options.textsLength; at += kOptionFieldHeaderSize + loadLittleEndian16(options.texts + at + 1)) {
        const uint8_t* field = options.texts + at;
        if (field[0] != id || field[3] != which) continue;
        const char* text = reinterpret_cast<const char*>(field + kLauncherTextHeaderSize);
        if (field[4] == number) return text;
        if (orEvery && field[4] == 0) found = text;
    }
    if (ownLanguage) *ownLanguage = false;
    return found;
}

}  // namespace

bool addLauncherText(PayloadOptions& options, LauncherText which, uint8_t language, const char* text, size_t length) {
    return addNumberedText(options, kLauncherTextField, static_cast<uint8_t>(which), language, text, length);
}

bool addPrerequisiteText(PayloadOptions& options, uint8_t key, uint8_t number, const char* text, size_t length) {
    if (number == 0 || number > kMaxPrerequisites) return false;
    return addNumberedText(options, kPrerequisiteField, key, number, text, length);
}

const char* prerequisiteText(const PayloadOptions& options, uint8_t key, int number) {
    return findText(options, kPrerequisiteField, key, number, false, nullptr);
}

const char* launcherText(const PayloadOptions& options, LauncherText which, int32_t language, bool* ownLanguage) {
    return findText(options, kLauncherTextField, static_cast<uint8_t>(which), language, true, ownLanguage);
}

}  // namespace vexa
