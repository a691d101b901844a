#pragma once
// Writing a ConfigBlock: the exact bytes that readConfigBlock and the
// language step read back, laid out by walking kBlockLayout over the one
// record (format/payload_layout.h) and the language list behind it. vexapack
// is its user; the launcher never writes one, and its linker drops this code.
//
// Faults are values: the field whose text does not fit and the limit, so the
// caller can name the setting in its own words.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/block_fields.h"
#include "format/payload_layout.h"

namespace vexa {

// The language list that ends the block. The launcher's language step reads
// it apart from the record (a further entry alone may take 520 bytes), so
// the writer is handed it apart too. Texts without their NUL.
struct BlockLanguages {
    std::string_view prompt, first;
    const std::string_view* further = nullptr;
    size_t furtherCount = 0;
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
// of that size. On a fault returns 0 and describes it in fault. The stored
// lengths come from the texts; of the LengthTable only CharSet and CharSize
// are taken from block. streamSizeNT is stored negative in .NET mode.
size_t writeConfigBlock(const ConfigBlock& block, const BlockLanguages& languages, uint8_t* out, size_t capacity,
                        BlockFault& fault);

// Filling the record for the writer. The text goes into its field (cut to
// the field's buffer) and its LengthTable entry; a text longer than the
// field stores gives the fault that the writer would meet for it.
BlockFault putText(ConfigBlock& block, BlockField field, std::string_view text);
BlockFault putFontBlock(ConfigBlock& block, std::string_view font, std::string_view productName,
                        std::string_view initCaption);
BlockFault putPassword(ConfigBlock& block, std::string_view scrambled);

// The byte offset of the expectedFileSize word inside the block.
constexpr size_t kExpectedFileSizeOffset = 4 * static_cast<size_t>(BlockField::ExpectedFileSize);

}  // namespace vexa
