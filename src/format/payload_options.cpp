#include "format/payload_options.h"

#include <cstring>

#include "format/little_endian.h"

namespace vexa {

uint32_t readPayloadOptions(ByteSource& source, uint32_t sectionOffset, uint32_t sectionSize) {
    if (sectionSize < kPayloadOptionsSize) return 0;
    uint8_t record[kPayloadOptionsSize];
    const int64_t here = source.position();
    const bool read = source.seekTo(int64_t{sectionOffset} + sectionSize - kPayloadOptionsSize) &&
                      source.readExact(record, kPayloadOptionsSize);
    source.seekTo(here);
    if (!read || std::memcmp(record + 4, kPayloadOptionsTag, sizeof kPayloadOptionsTag) != 0) return 0;
    return loadLittleEndian32(record);
}

void writePayloadOptions(uint32_t flags, uint8_t (&record)[kPayloadOptionsSize]) {
    storeLittleEndian32(record, flags);
    std::memcpy(record + 4, kPayloadOptionsTag, sizeof kPayloadOptionsTag);
}

}  // namespace vexa
