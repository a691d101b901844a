// InstallerExitCode: vexapack writes the options record at the end of the
// section, the launcher's reader finds it there, and a setup without the
// setting ends as setups always have.

#include <gtest/gtest.h>

#include <sstream>

#include "commands.h"
#include "format/config_block.h"
#include "format/payload_options.h"
#include "vexapack_fixture.h"

namespace {

using vexatest::Scratch;

struct Packed {
    int exit = -1;
    std::string err;
    std::vector<uint8_t> bytes;
};

Packed pack(Scratch& scratch, const std::string& installerExitCode) {
    vexatest::writeFile(scratch / "stub.exe", vexatest::makeStub());
    std::vector<std::pair<std::string, std::string>> keys = {
        {"ProductCode", "{7D3C5E21-1A2B-4C5D-8E9F-0A1B2C3D4E5F}"}, {"ProductVersion", "1.0"}, {"PackageLocation", "\\\\server\\share\\p.msi"}};
    if (!installerExitCode.empty()) keys.push_back({"InstallerExitCode", installerExitCode});
    auto ini = scratch.writeIni(keys);
    std::ostringstream out, err;
    vexapack::CommandContext context{out, err, scratch / "stub.exe", false};
    Packed packed;
    packed.exit = vexapack::runCommand({"build", ini.string(), "-o", (scratch / "setup.exe").string()}, context);
    packed.err = err.str();
    if (packed.exit == 0) packed.bytes = vexatest::readFile(scratch / "setup.exe");
    return packed;
}

uint32_t optionsOf(std::vector<uint8_t>& bytes) {
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    uint8_t probe[vexa::kHeaderProbeSize];
    vexa::PayloadSection section;
    EXPECT_EQ(vexa::locatePayloadSection(source, probe, section), vexa::SectionSearch::Payload);
    int64_t before = source.position();
    vexa::PayloadOptions options;
    vexa::readPayloadOptions(source, section.rawOffset, section.rawSize, options);
    const uint32_t flags = options.flags;
    EXPECT_EQ(source.position(), before);   // the shared read position stays
    EXPECT_EQ(uint64_t{section.rawOffset} + section.rawSize, bytes.size());
    return flags;
}

TEST(OptionsRecord, InstallerExitCodeIsFoundAtTheSectionsEnd) {
    struct Row {
        const char* value;
        uint32_t flags;
    } rows[] = {{"", 0}, {"0", 0}, {"1", vexa::kPassInstallerExitCode}};
    for (const Row& row : rows) {
        Scratch scratch;
        Packed packed = pack(scratch, row.value);
        ASSERT_EQ(packed.exit, 0) << row.value << packed.err;
        EXPECT_EQ(optionsOf(packed.bytes), row.flags) << row.value;
    }
}

TEST(OptionsRecord, AnythingButZeroOrOneIsRefused) {
    for (const char* value : {"2", "yes", "-1"}) {
        Scratch scratch;
        Packed packed = pack(scratch, value);
        EXPECT_NE(packed.exit, 0) << value;
        EXPECT_NE(packed.err.find("InstallerExitCode"), std::string::npos) << value;
    }
}

}  // namespace
