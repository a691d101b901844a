// The certificate table that Authenticode signing appends: where the header
// names it, and the size that the launcher and vexapack then compare.

#include <gtest/gtest.h>

#include "format/pe_security.h"
#include "payload/message_texts.h"
#include "pe/signature_info.h"
#include "phases/launcher_fixture.h"
#include "phases/payload_image.h"
#include "readback/payload_walk.h"
#include "vexapack_fixture.h"

namespace vexa::test {
namespace {

constexpr size_t kImagePe = 0x80;                             // payload_image.cpp's header
constexpr size_t kSecurityEntry = kImagePe + 120 + 8 * 4;     // data directory 4

// Signs image the way osslsigncode does: the table goes behind the last byte,
// one certificate entry fills it and the header names it. extra bytes follow
// the table when asked.
void AppendCertificateTable(std::vector<uint8_t>& image, uint32_t size, size_t extra = 0) {
    vexatest::put16(image, kImagePe + 24, 0x10B);
    vexatest::put32(image, kSecurityEntry, static_cast<uint32_t>(image.size()));
    vexatest::put32(image, kSecurityEntry + 4, size);
    const size_t table = image.size();
    image.resize(image.size() + size + extra, 0x5A);
    vexatest::put32(image, table, size);
    vexatest::put16(image, table + 4, 0x0200);   // WIN_CERT_REVISION_2_0
    vexatest::put16(image, table + 6, 0x0002);   // PKCS#7 SignedData
}

TEST(CertificateTable, SizeComparedForEachPlacement) {
    // A 0x3000-byte file whose header names the table at offset/size, and
    // the dwLength of the entries found there (0: none written).
    struct Case {
        const char* name;
        uint32_t offset, size;
        uint32_t directoryCount;
        uint32_t firstLength, secondLength;
        int64_t expected;
    };
    const Case cases[] = {
        {"not signed", 0, 0, 16, 0, 0, 0x3000},
        {"a table that ends the file", 0x2800, 0x800, 16, 0x800, 0, 0x2800},
        {"a dwLength rounded up to 8 fills it", 0x2800, 0x800, 16, 0x7F9, 0, 0x2800},
        {"two entries fill it", 0x2800, 0x800, 16, 0x3FC, 0x400, 0x2800},
        {"bytes appended inside a grown table", 0x2800, 0x800, 16, 0x700, 0, 0x3000},
        {"a dwLength past the table", 0x2800, 0x800, 16, 0x808, 0, 0x3000},
        {"a dwLength whose padding runs past the table", 0x2804, 0x7FC, 16, 0x7F9, 0, 0x3000},
        {"a dwLength shorter than its own header", 0x2800, 0x800, 16, 4, 0, 0x3000},
        {"a table that holds no entry", 0x2800, 0x800, 16, 0, 0, 0x3000},
        {"a table too short for an entry", 0x2FFC, 4, 16, 0, 0, 0x3000},
        {"a table followed by more bytes", 0x2000, 0x800, 16, 0x800, 0, 0x3000},
        {"a table inside the file", 0x1000, 0x100, 16, 0x100, 0, 0x3000},
        {"a table beyond the end", 0x2800, 0x1000, 16, 0x1000, 0, 0x3000},
        {"a table that starts past the end", 0x4000, 0x100, 16, 0, 0, 0x3000},
        {"offset and size overflowing 32 bits", 0xFFFFF000u, 0x4000, 16, 0, 0, 0x3000},
        {"a size of zero", 0x3000, 0, 16, 0, 0, 0x3000},
        {"only four directories: no security entry", 0x2800, 0x800, 4, 0x800, 0, 0x3000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = vexatest::makeStub();
        file.resize(0x3000);
        vexatest::put32(file, vexatest::kStubPe + 116, c.directoryCount);
        vexatest::put32(file, vexatest::kStubPe + 152, c.offset);
        vexatest::put32(file, vexatest::kStubPe + 156, c.size);
        if (c.firstLength != 0) vexatest::put32(file, c.offset, c.firstLength);
        if (c.secondLength != 0) vexatest::put32(file, c.offset + ((c.firstLength + 7) & ~7u), c.secondLength);
        MemoryByteSource source(file.data(), file.size());
        source.seekTo(0x1234);
        uint8_t probe[kHeaderProbeSize];
        CertificateTable table = readCertificateTable(source, probe);
        EXPECT_EQ(source.position(), 0x1234) << c.name;
        EXPECT_EQ(sizeBeforeSigning(source, table), c.expected) << c.name;
        EXPECT_EQ(source.position(), 0x1234) << c.name;
    }
}

TEST(CertificateTable, HeadersThatNameNone) {
    std::vector<uint8_t> pe32plus = vexatest::makeStub({.securitySize = 0x100});
    vexatest::put16(pe32plus, vexatest::kStubPe + 24, 0x20B);   // the directories stand elsewhere there
    std::vector<uint8_t> noSignature = vexatest::makeStub({.securitySize = 0x100});
    noSignature[vexatest::kStubPe] = 'N';
    std::vector<uint8_t> farHeader = vexatest::makeStub();
    vexatest::put32(farHeader, 60, 0xFFFFFFF0u);
    std::vector<uint8_t> cut = vexatest::makeStub({.securitySize = 0x100});
    cut.resize(200);   // the header ends before the security entry
    for (const std::vector<uint8_t>* file : {&pe32plus, &noSignature, &farHeader, &cut}) {
        EXPECT_FALSE(certificateTableOf(file->data(), static_cast<int64_t>(file->size())).present());
    }
    EXPECT_TRUE(certificateTableOf(vexatest::makeStub({.securitySize = 0x100}).data(), 4096).size == 0x100);
}

// The launcher's own check, on a whole run.
class SignedRun : public LauncherTest {
protected:
    PayloadSpec spec;

    void SetUp() override {
        LauncherTest::SetUp();
        state.run.settings = nullptr;
        os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir",
                       "C:\\Program Files\\Common Files");
        os.commandLineText = "\"C:\\Setup\\setup.exe\" /qr";   // an attended run: the box shows
        spec.package = std::vector<uint8_t>(5000, 0x42);
        spec.expectedFileSize = -1;
    }

    bool refused(const std::vector<uint8_t>& image) {
        os.files[os.executable] = image;
        EXPECT_EQ(runLauncher(state), kExitNormal);
        return !os.boxes.empty() && os.boxes[0].text == VEXA_TEXT_CORRUPT && os.started.empty();
    }
};

TEST_F(SignedRun, ASignedLauncherInstalls) {
    std::vector<uint8_t> image = BuildImage(spec).bytes;
    AppendCertificateTable(image, 0x598);
    EXPECT_FALSE(refused(image));
    EXPECT_EQ(os.started.size(), 1u);
}

TEST_F(SignedRun, BytesBehindTheCertificateTableAreCorrupt) {
    std::vector<uint8_t> image = BuildImage(spec).bytes;
    AppendCertificateTable(image, 0x598, 1);
    EXPECT_TRUE(refused(image));
}

// Windows' strict check refuses both; a launcher that took them would
// install from bytes no signature covers.
TEST_F(SignedRun, BytesInsideAGrownCertificateTableAreCorrupt) {
    std::vector<uint8_t> image = BuildImage(spec).bytes;
    AppendCertificateTable(image, 0x598);
    image.resize(image.size() + 0x100, 0x90);
    vexatest::put32(image, kSecurityEntry + 4, 0x698);   // the directory grown over them; dwLength still 0x598
    EXPECT_TRUE(refused(image));
}

TEST_F(SignedRun, ADwLengthThatDisagreesWithTheDirectoryIsCorrupt) {
    std::vector<uint8_t> image = BuildImage(spec).bytes;
    AppendCertificateTable(image, 0x598);
    vexatest::put32(image, image.size() - 0x598, 0x5A0);
    EXPECT_TRUE(refused(image));
}

TEST_F(SignedRun, ATableThatDoesNotEndTheFileIsCorrupt) {
    std::vector<uint8_t> image = BuildImage(spec).bytes;
    AppendCertificateTable(image, 0x598);
    vexatest::put32(image, kSecurityEntry + 4, 0x590);   // eight bytes short of the end
    EXPECT_TRUE(refused(image));
}

// vexapack's walk checks the streams of a signed file as of an unsigned one.
TEST(CertificateTable, InspectSeesTheSizeWithoutTheTable) {
    PayloadSpec spec;
    spec.package = std::vector<uint8_t>(5000, 0x42);
    spec.expectedFileSize = -1;
    std::vector<uint8_t> image = BuildImage(spec).bytes;
    AppendCertificateTable(image, 0x598);
    MemoryByteSource source(image.data(), image.size());
    vexapack::PayloadReport report = vexapack::walkPayload(source, std::nullopt);
    EXPECT_TRUE(report.sound()) << (report.problems.empty() ? "" : report.problems[0]);
    EXPECT_EQ(report.certificateTable.size, 0x598u);

    image.push_back(0);
    MemoryByteSource longer(image.data(), image.size());
    EXPECT_FALSE(vexapack::walkPayload(longer, std::nullopt).sound());
}

TEST(CertificateTable, InspectDescribesWhatItFinds) {
    PayloadSpec spec;
    spec.package = std::vector<uint8_t>(100, 0x42);
    std::vector<uint8_t> image = BuildImage(spec).bytes;
    auto describe = [](std::vector<uint8_t>& file) {
        MemoryByteSource source(file.data(), file.size());
        uint8_t probe[kHeaderProbeSize];
        return vexapack::describeSignature(source, readCertificateTable(source, probe),
                                           static_cast<int64_t>(file.size()));
    };
    EXPECT_EQ(describe(image), "not signed");
    AppendCertificateTable(image, 0x10);
    const size_t table = image.size() - 0x10;
    vexatest::put32(image, table, 0x10);
    vexatest::put16(image, table + 6, 0x0001);   // an X.509 certificate, not Authenticode's PKCS#7
    EXPECT_EQ(describe(image), "signed (a certificate of another type, 16-byte certificate table at offset " +
                                   std::to_string(table) + ")");
    vexatest::put16(image, table + 6, 0x0002);   // PKCS#7, but no DER inside
    EXPECT_NE(describe(image).find("signer not read"), std::string::npos) << describe(image);
    vexatest::put32(image, table, 0x8);   // a shorter certificate: eight bytes no entry covers
    EXPECT_NE(describe(image).find("its certificates do not fill exactly"), std::string::npos) << describe(image);
    vexatest::put32(image, table, 0x10);
    image.push_back(0);
    EXPECT_NE(describe(image).find("does not end the file"), std::string::npos) << describe(image);
}

}  // namespace
}  // namespace vexa::test
