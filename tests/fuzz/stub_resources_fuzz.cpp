// vexapack's resource tree reader and writer over any bytes: a stub's tree is
// refused with a PackError or read, rewritten before .VEXA and read back
// alike; the same bytes as an icon file are refused or split into images.
// Never a read or write outside the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack_error.h"
#include "pe/pe_stub.h"
#include "pe/stub_identity.h"
#include "pe/stub_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    try {
        vexapack::iconResources(file, "fuzz.ico");
    } catch (const vexapack::PackError&) {
    }
    try {
        vexapack::StubImage stub = vexapack::parseStub(file, "fuzz");
        std::vector<vexapack::Resource> resources = vexapack::readStubResources(stub, "fuzz");
        vexapack::installStubResources(stub, resources, "fuzz");
        if (stub.prefix.size() != stub.rawOffset) __builtin_trap();
        if (vexapack::readStubResources(stub, "fuzz").size() != resources.size()) __builtin_trap();
    } catch (const vexapack::PackError&) {
    }
    return 0;
}
