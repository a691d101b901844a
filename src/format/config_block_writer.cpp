#include "format/config_block_writer.h"

#include <cstring>

#include "format/little_endian.h"

namespace vexa {

namespace {

// The block's bytes as they are put: copied while they fit, counted always.
class BlockOutput {
public:
    BlockOutput(uint8_t* data, size_t capacity) : data_(data), capacity_(capacity) {}

    void put(const void* bytes, size_t count) {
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

int32_t wordOf(const BlockValues& values, BlockField field) {
    switch (field) {
        case BlockField::StreamSizeNT: return values.streamSizeNT;
        case BlockField::ExpectedFileSize: return values.expectedFileSize;
        case BlockField::RequiredVersionMS: return static_cast<int32_t>(values.requiredVersionMS);
        case BlockField::RequiredVersionLS: return static_cast<int32_t>(values.requiredVersionLS);
        case BlockField::StreamSize9X: return values.streamSize9X;
        case BlockField::StreamSizePackage: return values.streamSizePackage;
        case BlockField::Runtime9XSize:
        case BlockField::RuntimeNTSize:
        case BlockField::RuntimeDotNetSize:
        case BlockField::RuntimeDotNetUpdateSize:
            return values.downloadSize[static_cast<int>(runtimeOfField(field))];
        default: return 0;   // the reserved words
    }
}

std::string_view textOf(const BlockValues& values, BlockField field) {
    switch (field) {
        case BlockField::PackageFileName: return values.packageFileName;
        case BlockField::ProductCode: return values.ProductCode;
        case BlockField::ProductVersion: return values.ProductVersion;
        case BlockField::TransformMSI: return values.TransformMSI;
        case BlockField::Password: return values.storedPassword;
        case BlockField::PackageLocation: return values.packageLocation;
        case BlockField::LanguagePrompt: return values.languagePrompt;
        case BlockField::FirstLanguage: return values.firstLanguage;
        default: break;
    }
    if (field >= BlockField::CmdLine && field <= BlockField::MinVerMessage)
        return values.messages[static_cast<int>(field) - static_cast<int>(BlockField::CmdLine)];
    return values.runtimeUrl[static_cast<int>(runtimeOfField(field))];
}

class BlockWriter {
public:
    BlockWriter(const BlockValues& values, BlockOutput& out, BlockFault& fault)
        : values_(values), out_(out), fault_(fault) {}

    bool write() {
        for (int row = 0; row < kBlockFieldCount; ++row)
            if (!writeField(fieldAt(row))) return false;
        return true;
    }

private:
    bool writeField(BlockField field) {
        const FieldLayout& part = layoutOf(field);
        switch (part.shape) {
            case FieldShape::Word: out_.putWord(static_cast<uint32_t>(wordOf(values_, field))); return true;
            case FieldShape::Byte: out_.putByte(values_.DelayReboot); return true;
            case FieldShape::NameLengths: return writeNameLengths();
            case FieldShape::LengthTable: return writeLengthTable();
            case FieldShape::Name:
            case FieldShape::Text:
                if (field == BlockField::FontBlock) {
                    out_.putText(values_.CharFont);
                    out_.putText(values_.ProductName);
                    out_.putText(values_.initCaption);
                } else {
                    out_.putText(textOf(values_, field));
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
                          ? values_.CharFont.size() + values_.ProductName.size() + values_.initCaption.size() + 3
                          : textOf(values_, field).size() + 1;
        if (size > limit) {
            const size_t terminator = field == BlockField::FontBlock ? 0 : 1;
            return fail(BlockFault::Kind::TooLong, field, size - terminator, limit - terminator);
        }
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
        table[kCharSet] = values_.CharSet;
        table[kCharSize] = values_.CharSize;
        for (int row = 0; row < kBlockFieldCount; ++row) {
            const FieldLayout& part = kBlockLayout[row];
            if (part.shape == FieldShape::Text && !storedLength(fieldAt(row), table[part.slot])) return false;
        }
        const FieldLayout& languages = layoutOf(BlockField::FurtherLanguages);
        if (values_.furtherLanguageCount > kMaxFurtherLanguages)
            return fail(BlockFault::Kind::TooMany, BlockField::FurtherLanguages, values_.furtherLanguageCount,
                        kMaxFurtherLanguages);
        table[languages.slot] = static_cast<uint8_t>(values_.furtherLanguageCount);
        out_.put(table, kLengthTableSize);
        return true;
    }

    bool writeFurtherLanguages() {
        const size_t limit = maxTextBytes(BlockField::FurtherLanguages);
        for (size_t i = 0; i < values_.furtherLanguageCount; ++i) {
            std::string_view entry = values_.furtherLanguages[i];
            if (entry.size() > limit) {
                fault_.entry = i + 1;
                return fail(BlockFault::Kind::TooLong, BlockField::FurtherLanguages, entry.size(), limit);
            }
            uint8_t length[2];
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

    const BlockValues& values_;
    BlockOutput& out_;
    BlockFault& fault_;
};

}  // namespace

size_t writeConfigBlock(const BlockValues& values, uint8_t* out, size_t capacity, BlockFault& fault) {
    fault = BlockFault{};
    BlockOutput output(out, capacity);
    if (!BlockWriter(values, output, fault).write()) return 0;
    return output.size();
}

}  // namespace vexa
