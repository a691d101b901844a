// vexapack's stub check and header edit over any bytes: a stub is refused
// with a PackError or accepted with headers that describe the new section;
// never a read or write outside the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/config_block.h"
#include "pack_error.h"
#include "pe/pe_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    try {
        vexapack::StubImage stub = vexapack::parseStub(file, "fuzz");
        if (stub.prefix.size() != stub.rawOffset || stub.rawOffset > size) __builtin_trap();
        const uint64_t payload = size > 0 ? uint64_t{data[size - 1]} << 12 : 0;
        uint32_t raw = vexapack::fitPayload(stub, payload);
        if (raw < payload || raw < 1024 || raw % stub.fileAlignment != 0) __builtin_trap();
        if (vexapack::checksumFieldOffset(stub) + 4 > stub.prefix.size()) __builtin_trap();
    } catch (const vexapack::PackError&) {
    }
    return 0;
}
