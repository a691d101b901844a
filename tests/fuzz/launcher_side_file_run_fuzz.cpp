// A whole launcher run from a side configuration file over the scripted
// platform: the input is two bytes of platform script (see
// launcher_run_checks.h) and the text of setup.ini beside a stub without a
// payload. No crash, and no file or folder written outside the folders the
// launcher owns.

#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher_run_checks.h"
#include "payload_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const std::vector<uint8_t> stub = vexa::test::BuildStubImage(512).bytes;

    vexa::test::FakeOs os;
    vexa::fuzz::ScriptPlatform(os, data[0], data[1]);
    os.files[os.executable] = stub;
    os.setIni("C:\\Setup\\setup.ini", std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    vexa::fuzz::RunAndCheck(os);
    return 0;
}
