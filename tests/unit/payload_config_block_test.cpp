#include <gtest/gtest.h>

#include <cstring>

#include "block_writer.h"
#include "format/config_block.h"
#include "vexapack_fixture.h"

namespace {

using vexa::SectionSearch;
using vexatest::makeStub;
using vexatest::put32;
using vexatest::StubShape;

SectionSearch locate(const std::vector<uint8_t>& file, vexa::PayloadSection& section, int64_t& position) {
    vexa::MemoryByteSource source(file.data(), file.size());
    uint8_t probe[vexa::kHeaderProbeSize];
    SectionSearch result = vexa::locatePayloadSection(source, probe, section);
    position = source.position();
    return result;
}

TEST(LocatePayloadSection, CasesOfTheHeaderWalk) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        SectionSearch expected;
    };
    auto with = [](StubShape shape) { return makeStub(shape); };
    auto edited = [](std::vector<uint8_t> file, size_t at, uint32_t value) {
        put32(file, at, value);
        return file;
    };
    std::vector<uint8_t> notMz = makeStub();
    notMz[0] = 'Z';
    const size_t countAt = vexatest::kStubPe + 6;
    const size_t directoriesAt = vexatest::kStubPe + 116;
    const Case cases[] = {
        {"small section", with({.vexaRawSize = 1023}), SectionSearch::SideConfiguration},
        {"payload-sized section", with({.vexaRawSize = 1024}), SectionSearch::Payload},
        {"not MZ", notMz, SectionSearch::NotFound},
        {"no .VEXA", with({.vexaName = ".DATA"}), SectionSearch::NotFound},
        {"name compared with case", with({.vexaName = ".vexa"}), SectionSearch::NotFound},
        {"longer name", with({.vexaName = ".VEXA1"}), SectionSearch::NotFound},
        {"first section", with({.vexaRawSize = 2048, .vexaLast = false}), SectionSearch::Payload},
        {"e_lfanew far away", edited(makeStub(), 60, 0xFFFFFFF0u), SectionSearch::NotFound},
        {"e_lfanew inside the probe's end", edited(makeStub(), 60, 1530), SectionSearch::NotFound},
        {"table pushed past the probe", edited(makeStub(), directoriesAt, 160), SectionSearch::NotFound},
        {"directory count wrapping", edited(makeStub(), directoriesAt, 0xFFFFFFFFu), SectionSearch::NotFound},
        {"section count beyond the probe", edited(makeStub(), countAt, 0x7FFF), SectionSearch::SideConfiguration},
        {"file of 63 bytes", std::vector<uint8_t>{'M', 'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         SectionSearch::NotFound},
        {"empty file", {}, SectionSearch::NotFound},
    };
    for (const Case& c : cases) {
        vexa::PayloadSection section;
        int64_t position = 0;
        EXPECT_EQ(locate(c.file, section, position), c.expected) << c.name;
        if (c.expected != SectionSearch::NotFound) EXPECT_EQ(position, section.rawOffset) << c.name;
    }
}

std::vector<uint8_t> blockOf(const vexapack::BlockContents& contents) { return vexapack::serializeBlock(contents); }

TEST(ReadConfigBlock, EmptyBlockIsOneHundredBytes) {
    vexapack::BlockContents contents;
    contents.CharSize = 0;
    std::vector<uint8_t> bytes = blockOf(contents);
    ASSERT_EQ(bytes.size(), 100u);
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    vexa::ConfigBlock block;
    ASSERT_TRUE(vexa::readConfigBlock(source, block));
    // The language prompt and the first entry (one NUL each) are left for the language step.
    EXPECT_EQ(source.position(), 98);
    EXPECT_EQ(block.messageBase, 61 + 4 + 3 + 1);
    EXPECT_FALSE(block.dotNetMode);
    EXPECT_STREQ(block.ProductName(), "");
}

TEST(ReadConfigBlock, ModesAndStoredFields) {
    struct Case {
        const char* name;
        int32_t streamSizeNT;
        std::string dotNetUrl, updateUrl;
        bool readable, dotNet;
        int32_t storedNT;
    };
    const Case cases[] = {
        {"installer mode", 4096, "", "", true, false, 4096},
        {"negative NT size", -4096, "", "", true, true, 4096},
        {".NET update URL", 12, "", "http://x/u.exe", true, true, 12},
        {".NET URL", 0, "http://x/f.exe", "", true, true, 0},
        {"no magnitude for INT32_MIN", INT32_MIN, "", "", false, false, 0},
    };
    for (const Case& c : cases) {
        vexapack::BlockContents contents;
        contents.streamSizeNT = c.streamSizeNT;
        contents.runtimeUrl[vexapack::slotOf(vexa::RuntimeKind::RuntimeDotNet)] = c.dotNetUrl;
        contents.runtimeUrl[vexapack::slotOf(vexa::RuntimeKind::RuntimeDotNetUpdate)] = c.updateUrl;
        std::vector<uint8_t> bytes = blockOf(contents);
        vexa::MemoryByteSource source(bytes.data(), bytes.size());
        vexa::ConfigBlock block;
        ASSERT_EQ(vexa::readConfigBlock(source, block), c.readable) << c.name;
        if (!c.readable) continue;
        EXPECT_EQ(block.dotNetMode, c.dotNet) << c.name;
        EXPECT_EQ(block.streamSizeNT, c.storedNT) << c.name;
    }
}

// The code buffers hold 128 bytes; a longer stored length is corrupt, 128 is not.
TEST(ReadConfigBlock, CodeLengthsAboveTheirBuffersAreCorrupt) {
    const size_t lengthsAt = 37;
    for (int field : {1, 2}) {
        for (uint8_t length : {uint8_t{128}, uint8_t{129}, uint8_t{255}}) {
            vexapack::BlockContents contents;
            std::string& text = field == 1 ? contents.ProductCode : contents.ProductVersion;
            text = std::string(127, 'x');
            std::vector<uint8_t> bytes = blockOf(contents);
            // Widen the stored string in place: more bytes, same terminator.
            bytes[lengthsAt + field] = length;
            size_t at = 41 + bytes[lengthsAt] + (field == 2 ? bytes[lengthsAt + 1] : 0);
            bytes.insert(bytes.begin() + static_cast<long>(at), length - 128, 'y');
            vexa::MemoryByteSource source(bytes.data(), bytes.size());
            vexa::ConfigBlock block;
            EXPECT_EQ(vexa::readConfigBlock(source, block), length == 128) << "field " << field << " length " << +length;
            if (length == 128) EXPECT_EQ((field == 1 ? block.ProductCode : block.ProductVersion).size(), 127u);
        }
    }
}

TEST(ReadConfigBlock, EveryCutShortBlockIsUnreadable) {
    vexapack::BlockContents contents;
    contents.ProductCode = "{00000000-0000-0000-0000-000000000000}";
    contents.ProductName = "Product";
    contents.messages[3] = "space";
    contents.runtimeUrl[vexapack::slotOf(vexa::RuntimeKind::RuntimeNT)] = "http://host/nt.exe";
    std::vector<uint8_t> bytes = blockOf(contents);
    const size_t partsOneToThirteen = bytes.size() - 2;   // prompt and first entry follow
    for (size_t cut = 0; cut < partsOneToThirteen; ++cut) {
        vexa::MemoryByteSource source(bytes.data(), cut);
        vexa::ConfigBlock block;
        EXPECT_FALSE(vexa::readConfigBlock(source, block)) << "cut at " << cut;
    }
}

TEST(ReadConfigBlock, StringsAreReadAgainAtTheirPlaces) {
    vexapack::BlockContents contents;
    contents.CharFont = "Tahoma";
    contents.ProductName = "Vexa Product";
    contents.initCaption = "Init";
    contents.messages = {"/qb", "admin", "exist", "space", "crc", "reboot", "internet", "minver"};
    contents.packageLocation = "\\\\server\\share\\p.msi";
    contents.runtimeUrl[vexapack::slotOf(vexa::RuntimeKind::Runtime9X)] = "http://host/9x.exe";
    contents.downloadSize[vexapack::slotOf(vexa::RuntimeKind::Runtime9X)] = 1234;
    std::vector<uint8_t> bytes = blockOf(contents);
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    vexa::ConfigBlock block;
    ASSERT_TRUE(vexa::readConfigBlock(source, block));
    EXPECT_STREQ(block.CharFont(), "Tahoma");
    EXPECT_STREQ(block.ProductName(), "Vexa Product");
    EXPECT_STREQ(block.initCaption(), "Init");
    EXPECT_EQ(block.runtime9X.downloadSize, 1234);

    const int64_t here = source.position();
    char text[256];
    const vexa::LengthIndex order[] = {vexa::kCmdLineLength,  vexa::kAdminErrorLength, vexa::kExistErrorLength,
                                       vexa::kSpaceErrorLength, vexa::kCrcErrorLength,  vexa::kRebootLength,
                                       vexa::kInternetLength,  vexa::kMinVerMessageLength};
    for (int i = 0; i < 8; ++i) {
        vexa::StringPlace place{vexa::messageOffset(block, order[i]), block.length(order[i])};
        ASSERT_TRUE(vexa::readStringAt(source, place, text, sizeof text));
        EXPECT_EQ(contents.messages[i], text);
        EXPECT_EQ(source.position(), here);
    }
    EXPECT_EQ(vexa::messageOffset(block, vexa::kPackageLocationLength), -1);
    ASSERT_TRUE(vexa::readStringAt(source, block.packageLocation, text, sizeof text));
    EXPECT_EQ(contents.packageLocation, text);
    ASSERT_TRUE(vexa::readStringAt(source, block.runtime9X.url, text, sizeof text));
    EXPECT_STREQ(text, "http://host/9x.exe");

    // Cut at the capacity, always terminated.
    char small[5];
    EXPECT_TRUE(vexa::readStringAt(source, {block.messageBase + 4, 6}, small, sizeof small));
    EXPECT_STREQ(small, "admi");
    EXPECT_EQ(source.position(), here);
    // A place past the end gives an empty text and keeps the position.
    EXPECT_FALSE(vexa::readStringAt(source, {100000, 10}, text, sizeof text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(source.position(), here);
}

TEST(ConfigBlock, FontStringsStayInsideTheBlock) {
    vexa::ConfigBlock block;
    std::memset(block.fontBlock, 'a', sizeof block.fontBlock);   // no terminator anywhere
    EXPECT_STREQ(block.ProductName(), "");
    EXPECT_STREQ(block.initCaption(), "");
    block.fontBlock[253] = '\0';                                 // name would start at 254, unterminated
    EXPECT_STREQ(block.ProductName(), "");
    block.fontBlock[255] = '\0';                                 // "a" at 254
    EXPECT_STREQ(block.ProductName(), "a");
    EXPECT_STREQ(block.initCaption(), "");
}

TEST(ReadTransformLength, LittleEndianOrZeroWhenShort) {
    const uint8_t bytes[] = {0x04, 0x03, 0x02, 0x81, 0x09};
    vexa::MemoryByteSource source(bytes, sizeof bytes);
    EXPECT_EQ(vexa::readTransformLength(source), 0x81020304u);
    EXPECT_EQ(vexa::readTransformLength(source), 0u);
}

}  // namespace
