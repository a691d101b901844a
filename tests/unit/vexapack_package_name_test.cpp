// The name the package is placed under: vexapack builds exactly what the
// launcher's own settings then accept, so no user meets the corrupt box for a
// name the author was allowed to write.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "fake_os/fake_os.h"
#include "format/config_block.h"
#include "phases/payload_image.h"
#include "settings/config_block_settings.h"
#include "vexapack_msi_fixture.h"

namespace {

// The Shift-JIS lead bytes, as a Japanese system tells them.
std::vector<uint8_t> japaneseLeadBytes() {
    std::vector<uint8_t> bytes;
    for (int b = 0x81; b <= 0xFC; ++b)
        if (b <= 0x9F || b >= 0xE0) bytes.push_back(static_cast<uint8_t>(b));
    return bytes;
}

// What the launcher's configuration step makes of the file.
bool launcherAccepts(const std::vector<uint8_t>& file, const std::vector<uint8_t>& leadBytes) {
    vexa::MemoryByteSource source(file.data(), file.size());
    uint8_t probe[vexa::kHeaderProbeSize];
    vexa::PayloadSection section;
    if (vexa::locatePayloadSection(source, probe, section) != vexa::SectionSearch::Payload) return false;
    vexa::test::FakeOs os;
    os.leadBytes = leadBytes;
    vexa::ConfigBlockSettings settings;
    return settings.read(source, os);
}

TEST(VexapackPackageName, WhatBuildsTheLauncherPlaces) {
    struct Case {
        const char* name;
        bool builds;
        const char* charSet = "0";
    };
    const Case cases[] = {
        {"PRODUCT.TMP", true},
        {"product.msi", true},
        {"CONSOLE.TMP", true},
        {"NULL.TMP", true},
        {"COM10.TMP", true},
        {"LPT.TMP", true},
        {"X.CON", true},                       // only the part before the first dot names a device
        {"\xE8\xA1\xA8.TMP", true, "128"},     // one Shift-JIS character whose trail byte is 0x5C
        {"A..B.TMP", false},
        {"..\\EVIL.TMP", false},
        {"PRODUCT", false},
        {"PRODUCT.T1P", false},
        {"CON.TMP", false},
        {"con .tmp", false},
        {"NUL   .TMP", false},
        {"AUX.FOO.TMP", false},
        {"PRN.MSI", false},
        {"CONIN$.TMP", false},
        {"conout$.TMP", false},
        {"COM1.TMP", false},
        {"COM0.TMP", false},
        {"lpt9.TMP", false},
        {"COM\xC2\xB9.TMP", false},            // COM and a superscript one
        {"LPT\xC2\xB2.TMP", false},
        {"COM\xC2\xB3 .TMP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vexatest::Scratch dir;
        vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
        vexatest::writeMsi(dir / "p.msi", {{"ProductName", "Names"}});
        auto ini = dir.writeIni({{"ProductName", "Names"},
                                 {"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000CD}"},
                                 {"ProductVersion", "1.0"},
                                 {"PackageFile", "p.msi"},
                                 {"PackageFileName", c.name},
                                 {"CharSet", c.charSet}});
        std::ostringstream out, err;
        vexapack::CommandContext context{out, err, dir / "stub.exe", false};
        const int exit =
            vexapack::runCommand({"build", ini.string(), "-o", (dir / "setup.exe").string()}, context);
        if (!c.builds) {
            EXPECT_EQ(exit, 1);
            EXPECT_NE(err.str().find("PackageFileName: \"" + std::string(c.name) + "\""), std::string::npos)
                << err.str();
            continue;
        }
        ASSERT_EQ(exit, 0) << err.str();
        const std::vector<uint8_t> leadBytes = std::string(c.charSet) == "128" ? japaneseLeadBytes()
                                                                               : std::vector<uint8_t>{};
        EXPECT_TRUE(launcherAccepts(vexatest::readFile(dir / "setup.exe"), leadBytes));
    }
}

// A block written by other means: the launcher refuses a device name (and
// what would leave the folder) as it refuses any corrupt block.
TEST(VexapackPackageName, TheLauncherRefusesDeviceNames) {
    for (const char* name : {"CON.TMP", "nul .TMP", "CONOUT$.TMP", "COM9.A.TMP", "LPT\xB9.TMP", "A..B.TMP"}) {
        SCOPED_TRACE(name);
        vexa::test::PayloadSpec spec;
        spec.packageFileName = name;
        spec.package = std::vector<uint8_t>(100, 0x42);
        EXPECT_FALSE(launcherAccepts(vexa::test::BuildImage(spec).bytes, {}));
    }
    vexa::test::PayloadSpec plain;
    plain.package = std::vector<uint8_t>(100, 0x42);
    EXPECT_TRUE(launcherAccepts(vexa::test::BuildImage(plain).bytes, {}));
}

}  // namespace
