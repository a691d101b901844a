#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "pack/block_writer.h"
#include "format/config_block.h"
#include "format/config_block_writer.h"
#include "phases/payload_image.h"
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

}  // namespace

namespace fill {

constexpr size_t slotOf(vexa::RuntimeKind kind) { return static_cast<size_t>(kind); }

// What a test stores in a block, as plain values.
struct BlockContents {
    int32_t streamSizeNT = 0;        // stored as given
    int32_t expectedFileSize = 0;
    uint32_t requiredVersionMS = 0;
    uint32_t requiredVersionLS = 0;
    int32_t streamSize9X = 0;
    int32_t streamSizePackage = 0;
    uint8_t DelayReboot = 0;
    std::string packageFileName, ProductCode, ProductVersion, TransformMSI;
    uint8_t CharSet = 0;
    uint8_t CharSize = 8;
    std::string CharFont, ProductName, initCaption;
    std::string storedPassword;
    std::array<std::string, vexa::kMessagePartCount> messages;
    std::string packageLocation;
    std::array<std::string, vexa::kRuntimeKindCount> runtimeUrl;
    std::array<int32_t, vexa::kRuntimeKindCount> downloadSize = {};
    std::string languagePrompt, firstLanguage;
    std::vector<std::string> furtherLanguages;
};

vexapack::PlannedBlock plannedOf(const BlockContents& c) {
    vexapack::PlannedBlock b;
    vexa::ConfigBlock& r = b.record;
    r.streamSizeNT = c.streamSizeNT;
    r.expectedFileSize = c.expectedFileSize;
    r.requiredVersionMS = c.requiredVersionMS;
    r.requiredVersionLS = c.requiredVersionLS;
    r.streamSize9X = c.streamSize9X;
    r.streamSizePackage = c.streamSizePackage;
    r.delayReboot = c.DelayReboot;
    b.text(vexa::BlockField::PackageFileName, c.packageFileName);
    b.text(vexa::BlockField::ProductCode, c.ProductCode);
    b.text(vexa::BlockField::ProductVersion, c.ProductVersion);
    b.text(vexa::BlockField::TransformMSI, c.TransformMSI);
    r.lengthTable[vexa::kCharSet] = c.CharSet;
    r.lengthTable[vexa::kCharSize] = c.CharSize;
    b.fontBlock(c.CharFont, c.ProductName, c.initCaption);
    b.password(c.storedPassword);
    for (int i = 0; i < vexa::kMessagePartCount; ++i) b.text(vexa::messageField(i), c.messages[i]);
    b.text(vexa::BlockField::PackageLocation, c.packageLocation);
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds) {
        b.text(vexa::runtimeUrlField(kind), c.runtimeUrl[slotOf(kind)]);
        r.runtime(kind).downloadSize = c.downloadSize[slotOf(kind)];
    }
    b.languagePrompt = c.languagePrompt;
    b.firstLanguage = c.firstLanguage;
    b.furtherLanguages = c.furtherLanguages;
    return b;
}

}  // namespace fill

namespace {

using fill::BlockContents;
using fill::slotOf;

std::vector<uint8_t> blockOf(const BlockContents& contents) {
    return vexapack::serializeBlock(fill::plannedOf(contents));
}

TEST(ReadConfigBlock, EmptyBlockIsOneHundredBytes) {
    BlockContents contents;
    contents.CharSize = 0;
    std::vector<uint8_t> bytes = blockOf(contents);
    ASSERT_EQ(bytes.size(), 100u);
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    vexa::ConfigBlock block;
    ASSERT_TRUE(vexa::readConfigBlock(source, block));
    // The language prompt and the first entry (one NUL each) are left for the language step.
    EXPECT_EQ(source.position(), 98);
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
        BlockContents contents;
        contents.streamSizeNT = c.streamSizeNT;
        contents.runtimeUrl[slotOf(vexa::RuntimeKind::RuntimeDotNet)] = c.dotNetUrl;
        contents.runtimeUrl[slotOf(vexa::RuntimeKind::RuntimeDotNetUpdate)] = c.updateUrl;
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
            BlockContents contents;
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
            if (length == 128) EXPECT_EQ((field == 1 ? block.productCode : block.productVersion).size(), 127u);
        }
    }
}

TEST(ReadConfigBlock, EveryCutShortBlockIsUnreadable) {
    BlockContents contents;
    contents.ProductCode = "{00000000-0000-0000-0000-000000000000}";
    contents.ProductName = "Product";
    contents.messages[3] = "space";
    contents.runtimeUrl[slotOf(vexa::RuntimeKind::RuntimeNT)] = "http://host/nt.exe";
    std::vector<uint8_t> bytes = blockOf(contents);
    const size_t partsOneToThirteen = bytes.size() - 2;   // prompt and first entry follow
    for (size_t cut = 0; cut < partsOneToThirteen; ++cut) {
        vexa::MemoryByteSource source(bytes.data(), cut);
        vexa::ConfigBlock block;
        EXPECT_FALSE(vexa::readConfigBlock(source, block)) << "cut at " << cut;
    }
}

TEST(ReadConfigBlock, TextsAreReadOnceInStoredOrder) {
    BlockContents contents;
    contents.CharFont = "Tahoma";
    contents.ProductName = "Vexa Product";
    contents.initCaption = "Init";
    contents.messages = {"/qb", "admin", "exist", "space", "crc", "reboot", "internet", "minver"};
    contents.packageLocation = "\\\\server\\share\\p.msi";
    contents.runtimeUrl[slotOf(vexa::RuntimeKind::Runtime9X)] = "http://host/9x.exe";
    contents.downloadSize[slotOf(vexa::RuntimeKind::Runtime9X)] = 1234;
    std::vector<uint8_t> bytes = blockOf(contents);
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    vexa::ConfigBlock block;
    ASSERT_TRUE(vexa::readConfigBlock(source, block));
    EXPECT_STREQ(block.CharFont(), "Tahoma");
    EXPECT_STREQ(block.ProductName(), "Vexa Product");
    EXPECT_STREQ(block.initCaption(), "Init");
    EXPECT_EQ(block.runtime9X.downloadSize, 1234);

    // Every text was read once, in stored order; nothing reads the block again.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(contents.messages[i], block.messages[i].c_str());
    EXPECT_EQ(contents.packageLocation, block.packageLocation.c_str());
    EXPECT_STREQ(block.runtime9X.url.c_str(), "http://host/9x.exe");
    EXPECT_STREQ(block.runtime(vexa::RuntimeKind::Runtime9X).url.c_str(), "http://host/9x.exe");
    EXPECT_EQ(source.position(), static_cast<int64_t>(bytes.size()) - 2);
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

namespace writer {

// Every field holds a value of its own, so a field written out of order or
// in the wrong slot shows as a difference from the independent test image.
BlockContents everyFieldSet() {
    BlockContents c;
    c.streamSizeNT = -0x1234;
    c.expectedFileSize = 0x55667788;
    c.requiredVersionMS = 0x00030001;
    c.requiredVersionLS = 0x0FA00002;
    c.streamSize9X = 0x99;
    c.DelayReboot = 7;
    c.packageFileName = "PRODUCT.XYZ";
    c.ProductCode = "{12345678-1234-1234-1234-123456789ABC}";
    c.ProductVersion = "4.5.6";
    c.TransformMSI = "base.msi";
    c.CharSet = 204;
    c.CharSize = 0x80 | 9;
    c.CharFont = "Tahoma";
    c.ProductName = "Writer Product";
    c.initCaption = "Pre Vexa Installation Post";
    c.storedPassword = std::string("\x91\x02\x7f", 3);
    c.messages = {"/qb", "admin", "exist %s", "space", "crc", "reboot", "internet", "minver"};
    c.packageLocation = "\\\\server\\share\\p.msi";
    c.runtimeUrl = {"http://h/9x", "http://h/nt", "http://h/dotnet", "http://h/update"};
    c.downloadSize = {11, 22, 33, 44};
    c.languagePrompt = "Pick one";
    c.firstLanguage = "English,1033";
    c.furtherLanguages = {"Deutsch,1031", std::string(519, 'l')};
    return c;
}

vexa::test::PayloadSpec specOf(const BlockContents& c) {
    vexa::test::PayloadSpec spec;
    spec.streamSizeNT = c.streamSizeNT;
    spec.expectedFileSize = c.expectedFileSize;
    spec.requiredVersionMS = c.requiredVersionMS;
    spec.requiredVersionLS = c.requiredVersionLS;
    spec.streamSize9X = c.streamSize9X;
    spec.delayReboot = c.DelayReboot;
    spec.packageFileName = c.packageFileName;
    spec.productCode = c.ProductCode;
    spec.productVersion = c.ProductVersion;
    spec.transformMsi = c.TransformMSI;
    spec.charSet = c.CharSet;
    spec.charSize = c.CharSize;
    spec.charFont = c.CharFont;
    spec.productName = c.ProductName;
    spec.initCaption = c.initCaption;
    spec.storedPassword.assign(c.storedPassword.begin(), c.storedPassword.end());
    for (int i = 0; i < 8; ++i) spec.messages[i] = c.messages[i];
    spec.packageLocation = c.packageLocation;   // no package stream follows
    for (int i = 0; i < 4; ++i) {
        spec.runtimeUrls[i] = c.runtimeUrl[i];
        spec.downloadSizes[i] = c.downloadSize[i];
    }
    spec.languagePrompt = c.languagePrompt;
    spec.firstLanguage = c.firstLanguage;
    spec.furtherLanguages = c.furtherLanguages;
    return spec;
}

}  // namespace writer

TEST(WriteConfigBlock, MatchesTheIndependentTestImage) {
    const BlockContents contents = writer::everyFieldSet();
    EXPECT_EQ(blockOf(contents), vexa::test::BuildSectionData(writer::specOf(contents)));

    // And the reader takes back what the writer put.
    std::vector<uint8_t> bytes = blockOf(contents);
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    vexa::ConfigBlock block;
    ASSERT_TRUE(vexa::readConfigBlock(source, block));
    EXPECT_EQ(block.streamSizeNT, 0x1234);
    EXPECT_TRUE(block.dotNetMode);
    EXPECT_EQ(block.expectedFileSize, 0x55667788);
    EXPECT_EQ(block.requiredVersionLS, 0x0FA00002u);
    EXPECT_EQ(block.delayReboot, 7);
    EXPECT_STREQ(block.packageFileName.c_str(), "PRODUCT.XYZ");
    EXPECT_STREQ(block.transformMSI.c_str(), "base.msi");
    EXPECT_EQ(block.CharSet(), 204);
    EXPECT_STREQ(block.initCaption(), "Pre Vexa Installation Post");
    EXPECT_EQ(std::memcmp(block.storedPassword, "\x91\x02\x7f", 4), 0);
    EXPECT_EQ(block.runtimeDotNetUpdate.downloadSize, 44);
    EXPECT_EQ(block.length(vexa::kRuntimeNTLength), sizeof "http://h/nt");
    EXPECT_EQ(block.furtherLanguageCount(), 2);
}

// The writer copies only what fits and says how much the whole block needs.
TEST(WriteConfigBlock, StaysInsideTheBufferAndReportsTheSizeItNeeds) {
    const BlockContents contents = writer::everyFieldSet();
    std::vector<std::string_view> further(contents.furtherLanguages.begin(), contents.furtherLanguages.end());
    vexa::ConfigBlock record;
    vexa::putText(record, vexa::BlockField::ProductCode, contents.ProductCode);
    const vexa::BlockLanguages languages{"", "", further.data(), further.size()};
    for (size_t capacity : {size_t{0}, size_t{1}, size_t{60}, size_t{61}, size_t{500}}) {
        std::vector<uint8_t> buffer(capacity + 8, 0xEE);
        vexa::BlockFault fault;
        size_t needed = vexa::writeConfigBlock(record, languages, buffer.data(), capacity, fault);
        EXPECT_FALSE(fault) << capacity;
        EXPECT_GT(needed, 500u) << capacity;
        for (size_t i = capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << capacity << " at " << i;
    }
    // A text that does not fit is refused when it is put, as the writer
    // would refuse it, and a stored text read without its terminator (255
    // bytes) is refused by the writer itself.
    std::string tooLong(128, 'v');
    vexa::BlockFault fault = vexa::putText(record, vexa::BlockField::ProductVersion, tooLong);
    EXPECT_EQ(fault.field, vexa::BlockField::ProductVersion);
    EXPECT_EQ(fault.size, 128u);
    EXPECT_EQ(fault.limit, 127u);
    vexa::putText(record, vexa::BlockField::ProductVersion, "1.0");
    EXPECT_EQ(vexa::putText(record, vexa::BlockField::Internet, std::string(255, 'i')).size, 255u);
    EXPECT_EQ(vexa::writeConfigBlock(record, languages, nullptr, 0, fault), 0u);
    EXPECT_EQ(fault.field, vexa::BlockField::Internet);
    EXPECT_EQ(fault.size, 255u);
    EXPECT_EQ(fault.limit, 254u);
}
