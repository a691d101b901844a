// The payload section locator over any bytes: no read outside the input or
// the probe, and a found section always lies where the header said.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/config_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);   // exact-size heap copy: ASan sees its end
    vexa::MemoryByteSource source(file.data(), file.size());
    std::vector<uint8_t> probe(vexa::kHeaderProbeSize);
    vexa::PayloadSection section;
    vexa::SectionSearch found = vexa::locatePayloadSection(source, probe.data(), section);
    if (found == vexa::SectionSearch::NotFound) return 0;
    if (section.headerOffset + 40 > size || section.headerOffset + 40 > vexa::kHeaderProbeSize) __builtin_trap();
    if (source.position() != section.rawOffset) __builtin_trap();
    if ((found == vexa::SectionSearch::Payload) != (section.rawSize >= vexa::kMinimumPayloadSize)) __builtin_trap();
    return 0;
}
