// The options record reader over any bytes as the section: it never reads
// outside the section, keeps the source's position, and whatever it takes
// is bounded (a NUL-terminated folder, pins only with their bits). What it
// reads from a record that the writer made, it reads back the same.

#include <cstdint>
#include <cstring>

#include "format/payload_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexa::MemoryByteSource source(data, size);
    source.seekTo(3);
    vexa::PayloadOptions options;
    vexa::readPayloadOptions(source, 0, static_cast<uint32_t>(size), options);
    if (source.position() != 3) __builtin_trap();
    if (std::memchr(options.logFolder, '\0', sizeof options.logFolder) == nullptr) __builtin_trap();
    if (options.pinned >> vexa::kRuntimeKindCount) __builtin_trap();

    uint8_t record[vexa::kMaxPayloadOptionsSize];
    const uint32_t length = vexa::writePayloadOptions(options, record);
    vexa::MemoryByteSource again(record, length);
    vexa::PayloadOptions reread;
    vexa::readPayloadOptions(again, 0, length, reread);
    if (reread.flags != options.flags || reread.pinned != options.pinned ||
        std::memcmp(reread.pins, options.pins, sizeof options.pins) != 0 ||
        std::strcmp(reread.logFolder, options.logFolder) != 0)
        __builtin_trap();
    return 0;
}
