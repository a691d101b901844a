#include "format/config_block_writer.h"

#include <cstring>

#include "format/config_block.h"
#include "format/little_endian.h"

namespace vexa {

namespace {

// The block's bytes as they are put: copied while they fit, counted always.
class BlockOutput {
public:
    BlockOutput(uint8_t* data, size_t capacity) : data_(data), capacity_(capacity) {}

    void put(const void* bytes, size_t count) {
        // count is compared first so that the subtraction cannot wrap. With capacity 10 and size_
        // 8, a put of 4 copies nothing and moves size_ to 12; from then on nothing is copied, so
        // the output holds an unbroken prefix of the block.
        if (count <= capacity_ && size_ <= capacity_ - count) std::memcpy(data_ + size_, bytes, count);
        size_ += count;
    }
    void putByte(uint8_t value) { put(&value, 1); }
    void putWord(uint32_t value) {
        uint8_t word[4];
        storeLittleEndian32(word, value);
        put(word, 4);
    }
    void putText(std::string_view text) {
        put(text.data(), text.size());
        putByte(0);
    }
    size_t size() const { return size_; }

private:
    uint8_t* data_;
    size_t capacity_;
    size_t size_ = 0;
};

uint32_t wordOf(const ConfigBlock& block, BlockField field) {
    switch (field) {
        case BlockField::Reserved0: return static_cast<uint32_t>(block.reserved0);
        case BlockField::StreamSizeNT: {
            // The record keeps the size positive; .NET mode stores it negated.
            const uint32_t size = static_cast<uint32_t>(block.streamSizeNT);
            // Unsigned negation, defined for every value: 5000 is stored as 0xFFFFEC78.
            // readConfigBlock turns the negative word back into 5000 and sets dotNetMode.
            return block.dotNetMode ? 0u - size : size;
        }
        case BlockField::ExpectedFileSize: return static_cast<uint32_t>(block.expectedFileSize);
        case BlockField::RequiredVersionMS: return block.requiredVersionMS;
        case BlockField::RequiredVersionLS: return block.requiredVersionLS;
        case BlockField::StreamSize9X: return static_cast<uint32_t>(block.streamSize9X);
        case BlockField::StreamSizePackage: return static_cast<uint32_t>(block.streamSizePackage);
        case BlockField::Reserved7: return static_cast<uint32_t>(block.reserved7);
        case BlockField::Reserved8: return static_cast<uint32_t>(block.reserved8);
        // Only the runtime download sizes get here. runtimeOfField halves the distance from
        // Runtime9XUrl: RuntimeNTSize is 3 places on, which gives kind 1.
        default: return static_cast<uint32_t>(block.runtime(runtimeOfField(field)).downloadSize);
    }
}

// The stored bytes of a name or text field, without their NUL.
std::string_view textOf(const ConfigBlock& block, const BlockLanguages& languages, BlockField field) {
    // The two language texts are not in the record; fieldText gives null for them, which must not
    // become a string_view.
    if (field == BlockField::LanguagePrompt) return languages.prompt;
    if (field == BlockField::FirstLanguage) return languages.first;
    // Sized by the recorded length, not by the first NUL, so a zero byte inside the scrambled
    // password survives. The length counts the NUL: 9 means 8 bytes.
    if (field == BlockField::Password)
        return {block.storedPassword, block.passwordLength() > 1 ? block.passwordLength() - 1u : 0u};
    return fieldText(block, field);
}

// The font block's three strings with their NULs.
size_t fontBlockSize(std::string_view font, std::string_view name, std::string_view caption) {
    // For strings of 5, 4 and 5 bytes this is 17.
    return font.size() + name.size() + caption.size() + 3;
}

BlockFault tooLong(BlockField field, size_t size, size_t limit) {
    BlockFault fault;
    fault.kind = BlockFault::Kind::TooLong;
    fault.field = field;
    fault.size = size;
    fault.limit = limit;
    return fault;
}

// Copies what fits of text into a buffer of capacity bytes and terminates it.
void copyBounded(char* buffer, size_t capacity, std::string_view text) {
    // capacity must be at least 1, or capacity - 1 wraps. A text of exactly capacity bytes loses
    // its last byte to the NUL.
    const size_t kept = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
}

// Saturates instead of wrapping: 300 becomes 255, where the bare cast would give 44.
uint8_t storedLengthByte(size_t size) { return static_cast<uint8_t>(size < 255 ? size : 255); }

class BlockWriter {
public:
    BlockWriter(const ConfigBlock& block, const BlockLanguages& languages, BlockOutput& out, BlockFault& fault)
        : block_(block), languages_(languages), out_(out), fault_(fault) {}

    bool write() {
        for (int row = 0; row < kBlockFieldCount; ++row)
            if (!writeField(fieldAt(row))) return false;
        return true;
    }

private:
    bool writeField(BlockField field) {
        const FieldLayout& part = layoutOf(field);
        switch (part.shape) {
            case FieldShape::Word: out_.putWord(wordOf(block_, field)); return true;
            case FieldShape::Byte: out_.putByte(block_.delayReboot); return true;
            case FieldShape::NameLengths: return writeNameLengths();
            case FieldShape::LengthTable: return writeLengthTable();
            case FieldShape::Name:
            case FieldShape::Text:
                if (field == BlockField::FontBlock) {
                    out_.putText(block_.CharFont());
                    out_.putText(block_.ProductName());
                    out_.putText(block_.initCaption());
                } else {
                    out_.putText(textOf(block_, languages_, field));
                }
                return true;
            case FieldShape::LanguageEntries: return writeFurtherLanguages();
        }
        return false;
    }

    // The stored length of a string field (NUL included), or a fault.
    bool storedLength(BlockField field, uint8_t& length) {
        const size_t limit = maxStoredLength(field);
        size_t size = field == BlockField::FontBlock
                          ? fontBlockSize(block_.CharFont(), block_.ProductName(), block_.initCaption())
                          : textOf(block_, languages_, field).size() + 1;
        // A 254-byte text needs 255 and passes at a limit of 255; a 255-byte one is reported as
        // size 255, limit 254. The font block is reported with its three NULs, as in putFontBlock.
        if (size > limit) {
            const size_t terminator = field == BlockField::FontBlock ? 0 : 1;
            return fail(BlockFault::Kind::TooLong, field, size - terminator, limit - terminator);
        }
        // Lossless, since the limit of a name or text field is itself a uint8_t.
        length = static_cast<uint8_t>(size);
        return true;
    }

    bool writeNameLengths() {
        uint8_t lengths[kNameCount] = {};
        for (int row = 0; row < kBlockFieldCount; ++row) {
            const FieldLayout& part = kBlockLayout[row];
            if (part.shape == FieldShape::Name && !storedLength(fieldAt(row), lengths[part.slot])) return false;
        }
        out_.put(lengths, kNameCount);
        return true;
    }

    bool writeLengthTable() {
        uint8_t table[kLengthTableSize] = {};
        // These two entries are font settings, not lengths, and no layout row fills them.
        table[kCharSet] = block_.CharSet();
        table[kCharSize] = block_.CharSize();
        for (int row = 0; row < kBlockFieldCount; ++row) {
            const FieldLayout& part = kBlockLayout[row];
            // Measured again from the texts, so an empty text is stored as 1, for its NUL.
            if (part.shape == FieldShape::Text && !storedLength(fieldAt(row), table[part.slot])) return false;
        }
        const FieldLayout& languages = layoutOf(BlockField::FurtherLanguages);
        if (languages_.furtherCount > kMaxFurtherLanguages)
            return fail(BlockFault::Kind::TooMany, BlockField::FurtherLanguages, languages_.furtherCount,
                        kMaxFurtherLanguages);
        // A number of entries, not of bytes; the check above keeps it within one byte.
        table[languages.slot] = static_cast<uint8_t>(languages_.furtherCount);
        out_.put(table, kLengthTableSize);
        return true;
    }

    bool writeFurtherLanguages() {
        const size_t limit = maxTextBytes(BlockField::FurtherLanguages);
        for (size_t i = 0; i < languages_.furtherCount; ++i) {
            std::string_view entry = languages_.further[i];
            if (entry.size() > limit) {
                // Counted from 1: a fault in further[0] is reported as entry 1. fail leaves this
                // member alone.
                fault_.entry = i + 1;
                return fail(BlockFault::Kind::TooLong, BlockField::FurtherLanguages, entry.size(), limit);
            }
            uint8_t length[2];
            // Two bytes, as the length can reach 520. A 7-byte entry is stored as 08 00, then its
            // text and NUL.
            storeLittleEndian16(length, static_cast<uint16_t>(entry.size() + 1));
            out_.put(length, 2);
            out_.putText(entry);
        }
        return true;
    }

    bool fail(BlockFault::Kind kind, BlockField field, size_t size, size_t limit) {
        fault_.kind = kind;
        fault_.field = field;
        fault_.size = size;
        fault_.limit = limit;
        return false;
    }

    const ConfigBlock& block_;
    const BlockLanguages& languages_;
    BlockOutput& out_;
    BlockFault& fault_;
};

}  // namespace

size_t writeConfigBlock(const ConfigBlock& block, const BlockLanguages& languages, uint8_t* out, size_t capacity,
                        BlockFault& fault) {
    fault = BlockFault{};
    BlockOutput output(out, capacity);
    if (!BlockWriter(block, languages, output, fault).write()) return 0;
    // May exceed capacity, which tells the caller that the block did not fit. 0 is left to mean a
    // fault, since the header words alone make a written block non-empty.
    return output.size();
}

BlockFault putText(ConfigBlock& block, BlockField field, std::string_view text) {
    // field must be one that has a buffer in the record; the others give a null buffer with
    // capacity 0.
    const FieldText buffer = fieldText(block, field);
    copyBounded(buffer.text, buffer.capacity, text);
    const FieldLayout& part = layoutOf(field);
    // A name's slot counts among the name lengths, so using it here would overwrite an unrelated
    // table entry.
    if (part.shape == FieldShape::Text) block.lengthTable[part.slot] = storedLengthByte(text.size() + 1);
    return text.size() > maxTextBytes(field) ? tooLong(field, text.size(), maxTextBytes(field)) : BlockFault{};
}

BlockFault putFontBlock(ConfigBlock& block, std::string_view font, std::string_view productName,
                        std::string_view initCaption) {
    char* at = block.fontBlock;
    size_t room = sizeof block.fontBlock;
    for (std::string_view text : {font, productName, initCaption}) {
        // copyBounded needs room for at least the NUL. Once a cut string has filled the buffer,
        // the strings after it are dropped.
        if (room == 0) break;
        copyBounded(at, room, text);
        // Measures what was kept, not text.size(), so at stays inside the buffer after a cut.
        const size_t used = std::strlen(at) + 1;
        at += used;
        room -= used;
    }
    const size_t size = fontBlockSize(font, productName, initCaption);
    block.lengthTable[kFontBlockLength] = storedLengthByte(size);
    const size_t limit = maxStoredLength(BlockField::FontBlock);
    return size > limit ? tooLong(BlockField::FontBlock, size, limit) : BlockFault{};
}

BlockFault putPassword(ConfigBlock& block, std::string_view scrambled) {
    const size_t kept = scrambled.size() < sizeof block.storedPassword ? scrambled.size() : sizeof block.storedPassword - 1;
    std::memcpy(block.storedPassword, scrambled.data(), kept);
    block.storedPassword[kept] = '\0';
    // Taken from the kept bytes, because textOf reads the password back by its recorded length.
    block.lengthTable[kPasswordLength] = storedLengthByte(kept + 1);
    const size_t limit = maxTextBytes(BlockField::Password);
    return scrambled.size() > limit ? tooLong(BlockField::Password, scrambled.size(), limit) : BlockFault{};
}

}  // namespace vexa
