// readConfigBlock over any bytes, then every read that later phases make of
// the block: the font strings, the messages and the stored places.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/config_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    vexa::ConfigBlock block;
    if (!vexa::readConfigBlock(source, block)) return 0;
    if (block.ProductCode.size() >= 128 || block.ProductVersion.size() >= 128) __builtin_trap();
    if (block.streamSizeNT < 0) __builtin_trap();
    const char* name = block.ProductName();
    const char* caption = block.initCaption();
    if (std::strlen(name) > 255 || std::strlen(caption) > 255) __builtin_trap();

    const int64_t here = source.position();
    char text[256];
    for (vexa::LengthIndex index : vexa::kMessagePartLengthIndex) {
        vexa::StringPlace place{vexa::messageOffset(block, index), block.length(index)};
        vexa::readStringAt(source, place, text, sizeof text);
        if (std::strlen(text) >= sizeof text) __builtin_trap();
    }
    char small[16];
    const vexa::StringPlace* places[] = {&block.packageLocation, &block.runtime9X.url, &block.runtimeNT.url,
                                         &block.runtimeDotNet.url, &block.runtimeDotNetUpdate.url};
    for (const vexa::StringPlace* place : places) {
        vexa::readStringAt(source, *place, small, sizeof small);
        if (std::strlen(small) >= sizeof small) __builtin_trap();
    }
    if (source.position() != here) __builtin_trap();
    vexa::readTransformLength(source);
    return 0;
}
