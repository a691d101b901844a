#pragma once
// Finding the payload section in the launcher's own PE file and reading the
// ConfigBlock at its start. Both work through a ByteSource and leave its
// position where the next reader of the payload expects it.

#include <cstdint>

#include "format/block_fields.h"
#include "format/byte_source.h"
#include "format/payload_layout.h"

namespace vexa {

enum class SectionSearch {
    NotFound,            // no "MZ", no ".VEXA" section, or a header outside the probe
    SideConfiguration,   // a ".VEXA" section below kMinimumPayloadSize raw bytes
    Payload,             // the position now stands at the section's first byte
};

struct PayloadSection {
    uint32_t headerOffset = 0;     // file offset of the section header
    uint32_t rawSize = 0;          // SizeOfRawData
    uint32_t rawOffset = 0;        // PointerToRawData
};

// Reads the first kHeaderProbeSize bytes through probe (a caller buffer of at
// least that size) and looks for the ".VEXA" section. On SideConfiguration
// and Payload the position stands at the section's first byte.
SectionSearch locatePayloadSection(ByteSource& source, uint8_t* probe, PayloadSection& section);

// Reads the block from the current position up to (not including) the
// language prompt, walking the fields of format/block_fields.h, and fills
// the record, each text once and in the block's order. Returns false when
// the block is unreadable or corrupt (a read fell short, a ProductCode or
// ProductVersion longer than its buffer).
bool readConfigBlock(ByteSource& source, ConfigBlock& block);

// The record's buffer of a name or text field (the font block and the
// password too); null for the other fields.
struct FieldText {
    char* text = nullptr;
    uint32_t capacity = 0;
};
FieldText fieldText(ConfigBlock& block, BlockField field);
inline const char* fieldText(const ConfigBlock& block, BlockField field) {
    return fieldText(const_cast<ConfigBlock&>(block), field).text;
}

// Reads the 32-bit length in front of the next transform chunk (0 when the
// read fell short).
uint32_t readTransformLength(ByteSource& source);

}  // namespace vexa
