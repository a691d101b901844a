// A whole launcher run from a payload over the scripted platform: the input
// is two bytes of platform script (see launcher_run_checks.h) and the
// content of the ".VEXA" section. No crash, no read outside a buffer, and no
// file or folder written outside the folders the launcher owns.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "launcher_run_checks.h"
#include "payload_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t sectionSize = size - 2 < 1024 ? 1024 : size - 2;   // always a payload
    vexa::test::PayloadImage image = vexa::test::BuildStubImage(static_cast<uint32_t>(sectionSize));
    std::memcpy(image.bytes.data() + image.sectionStart, data + 2, size - 2);

    vexa::test::FakeOs os;
    vexa::fuzz::ScriptPlatform(os, data[0], data[1]);
    os.files[os.executable] = image.bytes;
    vexa::fuzz::RunAndCheck(os);
    return 0;
}
