// The two sources of settings: a payload's block, texts and language list
// are read once, when the run is configured, and its index finds every
// stream; the side file's keys keep their buffer limits.

#include <cstring>
#include <fstream>

#include "../unit/vexapack_msi_fixture.h"
#include "format/config_block.h"
#include "format/setting_keys.h"
#include "pack/build_plan.h"
#include "launcher_fixture.h"
#include "payload_image.h"

namespace vexa::test {
namespace {

// Builds one payload image whose contents differ from stream to stream, so that a wrong offset or
// index shows up as wrong bytes. SetUp makes that image the launcher's own file; each test calls
// configure before asking the settings or the index for anything.
class PayloadSource : public LauncherTest {
protected:
    PayloadSpec spec;
    PayloadImage image;

    void SetUp() override {
        LauncherTest::SetUp();
        spec.messages[0] = "/qb";
        spec.messages[4] = "Damaged.";
        spec.runtimeUrls[1] = "http://127.0.0.40/instmsiw.exe";
        spec.downloadSizes[1] = 1500000;
        spec.languagePrompt = "Pick one";
        spec.firstLanguage = "English,1033";
        spec.furtherLanguages = {"German,1031", "French,1036"};
        // The runtime gets its four-byte trailer here, which makes it 54 bytes. The package and
        // transforms are given bare, and the sizes expected below (304, 24, 34) include a trailer
        // for each.
        spec.runtime9X = WithTrailer(std::vector<uint8_t>(50, '9'));
        spec.streamSize9X = static_cast<int32_t>(spec.runtime9X.size());
        spec.package = std::vector<uint8_t>(300, 'P');
        spec.transforms = {std::vector<uint8_t>(20, 'G'), std::vector<uint8_t>(30, 'F')};
        image = BuildImage(spec);
        setSelfFile(image.bytes);
    }

    // Reads the settings and indexes the streams as the configuration does.
    void configure() {
        // The order matters: the index starts from the file position that the settings' read
        // leaves behind, so nothing may seek between the last two steps. The ASSERT macros need
        // this function to return void.
        PayloadSection section;
        ASSERT_EQ(locatePayloadSection(state.streams.selfFile, state.streams.ioBuffer, section), SectionSearch::Payload);
        ASSERT_TRUE(state.payloadSettings.read(state.streams.selfFile, os));
        state.streams.index.build(state.streams.selfFile, state.payloadSettings.block(), state.streams.selfFile.position());
    }

    std::string text(SettingText which) {
        char buffer[256];
        state.run.settings->text(which, buffer, sizeof buffer);
        return buffer;
    }
};

TEST_F(PayloadSource, TextsAndLanguagesOutliveTheFileTheyCameFrom) {
    configure();
    // Whatever the file holds now, the settings answer from what they read.
    os.files[os.executable] = std::vector<uint8_t>(image.bytes.size(), 0);

    EXPECT_EQ(text(SettingText::DefaultArguments), "/qb");
    EXPECT_EQ(text(SettingText::CRCError), "Damaged.");
    // SetUp gives this message no text, and the settings answer with an empty string.
    EXPECT_EQ(text(SettingText::SpaceError), "");
    EXPECT_EQ(text(SettingText::LanguagePrompt), "Pick one");
    EXPECT_EQ(text(SettingText::FirstLanguage), "English,1033");
    EXPECT_EQ(text(SettingText::FullProductName), "Test Product");
    char entry[64];
    // Further languages count from 1, so 2 is the second list entry and 3 lies past the end.
    ASSERT_TRUE(state.run.settings->furtherLanguage(2, entry, sizeof entry));
    EXPECT_STREQ(entry, "French,1036");
    EXPECT_FALSE(state.run.settings->furtherLanguage(3, entry, sizeof entry));

    RuntimeOffer nt = state.run.settings->runtime(RuntimeKind::RuntimeNT);
    EXPECT_TRUE(nt.downloaded);
    EXPECT_EQ(nt.downloadSize, 1500000);
    char url[64];
    // False comes back although the buffer is filled, so the result must not be read as "no
    // location".
    EXPECT_FALSE(state.run.settings->runtimeLocation(RuntimeKind::RuntimeNT, url, sizeof url));
    EXPECT_STREQ(url, "http://127.0.0.40/instmsiw.exe");
    EXPECT_EQ(state.run.settings->runtime(RuntimeKind::Runtime9X).streamSize, spec.streamSize9X);
}

TEST_F(PayloadSource, IndexFindsEveryStreamWhereTheWriterPutIt) {
    configure();
    const int64_t package = static_cast<int64_t>(image.packageStreamOffset);
    EXPECT_EQ(state.streams.index.runtime(RuntimeKind::Runtime9X).offset, package - spec.streamSize9X);
    EXPECT_EQ(state.streams.index.package().offset, package);
    EXPECT_EQ(state.streams.index.package().size, 304);
    const int64_t firstChunk = package + 304;
    EXPECT_EQ(state.streams.index.transform(1).offset, firstChunk + 4);
    EXPECT_EQ(state.streams.index.transform(1).size, 24);
    EXPECT_EQ(state.streams.index.transform(2).offset, firstChunk + 4 + 24 + 4);
    EXPECT_EQ(state.streams.index.transform(2).size, 34);

    // Streams open in any order: the second transform first, then the package.
    buildCrcTable(state.streams);
    for (auto [entry, content] : {std::pair{state.streams.index.transform(2), spec.transforms[1]},
                                  std::pair{state.streams.index.package(), spec.package}}) {
        FileHandle target = os.createOrTruncate("C:\\Temp\\out");
        EXPECT_EQ(extractStream(state.extractor, target, entry, false), CopyResult::Copied);
        os.closeFile(target);
        EXPECT_EQ(os.files["C:\\Temp\\out"], content);
    }
}

class SideFileSource : public LauncherTest {};

TEST_F(SideFileSource, KeysKeepTheirBufferLimits) {
    // 600 exceeds the 255 and 519 character limits yet fits the 1,024-byte buffers below, so any
    // cut seen comes from the settings and not from the test.
    const std::string longValue(600, 'v');
    useSideFile("[VexaInstaller]\nProductCode={A}\nProductVersion=1.0\nCmdLine=" + longValue +
                "\nVexaInitLangPrompt=" + longValue + "\nVexaInitLangDefault=" + longValue +
                "\nLanguage1=" + longValue + "\nProductName=" + longValue + "\nCRCError=" + longValue + "\n");
    struct Row {
        SettingText which;
        size_t length;   // of the text read into a buffer of 1,024 bytes
    };
    // A limit is one less than its buffer, the last byte being the terminator. Name and CRC
    // message come back whole at 600; PackageLocation has no key in the side file and reads as
    // empty.
    const Row rows[] = {
        {SettingText::DefaultArguments, 255}, {SettingText::LanguagePrompt, 519},
        {SettingText::FirstLanguage, 519},    {SettingText::FullProductName, 600},
        {SettingText::CRCError, 600},         {SettingText::PackageLocation, 0},
    };
    for (const Row& row : rows) {
        char buffer[1024];
        state.run.settings->text(row.which, buffer, sizeof buffer);
        EXPECT_EQ(std::strlen(buffer), row.length) << static_cast<int>(row.which);
    }
    char entry[1024];
    // Language1 is entry 1, cut at 255 where the default language above keeps 519.
    EXPECT_TRUE(state.run.settings->furtherLanguage(1, entry, sizeof entry));
    EXPECT_EQ(std::strlen(entry), 255u);
    // The caption's copy of the name is cut to the 128-byte work text.
    EXPECT_EQ(std::strlen(state.run.settings->productName()), 127u);
}

// Every key that a payload keeps in its options record means the same in a
// side file: the side file's reader fills the record exactly as vexapack's
// plan does from the same key.
TEST_F(SideFileSource, OptionsRecordKeysMeanWhatTheyMeanInAPayload) {
    const std::string head = "[VexaInstaller]\nProductCode={A}\nProductVersion=1.0\nLanguage1=Polski,1045\n";
    for (const KeyInfo& key : kSettingKeys) {
        if (key.store != KeyStore::OptionFlag && key.store != KeyStore::OptionField &&
            key.store != KeyStore::LauncherText)
            continue;
        std::string value = "Vexa " + std::string(key.name);
        if (key.store == KeyStore::OptionFlag) value = std::to_string(1 - key.numberDefault);
        if (key.kind == KeyKind::Sha256) value = std::string(64, 'a');
        const std::string line = std::string(key.name) + (key.perLanguage ? "1" : "") + "=" + value + "\n";
        useSideFile(head + line);

        // vexapack's plan, with what it needs beside the key: a package, and
        // a runtime's download for a pin.
        vexatest::Scratch dir;
        vexatest::writeMsi(dir / "p.msi", {}, 5000, 3);
        vexatest::writeTransform(dir / "t.mst");
        std::string extra = "PackageFile=p.msi\nTransformFile1=t.mst\n";
        for (RuntimeKind kind : kRuntimeKinds)
            if (runtimeSettingsOf(kind).sha256 == key.setting)
                extra += std::string(nameOf(runtimeSettingsOf(kind).url)) + "=http://h/x.exe\n" +
                         nameOf(runtimeSettingsOf(kind).size) + "=1000000\n";
        std::ofstream(dir / "setup.ini", std::ios::binary)
            << "[VexaInstaller]\nProductCode={6A1B2C3D-0000-4000-8000-0000000000AF}\nProductVersion=1.0\n"
               "Language1=Polski,1045\n" << extra << line;
        const vexapack::BuildPlan plan = vexapack::readBuildPlan(dir / "setup.ini");

        uint8_t fromSideFile[kMaxPayloadOptionsSize], fromPlan[kMaxPayloadOptionsSize];
        const uint32_t sideSize = writePayloadOptions(state.run.settings->options(), fromSideFile);
        const uint32_t planSize = writePayloadOptions(plan.options, fromPlan);
        const std::vector<uint8_t> sideRecord(fromSideFile, fromSideFile + sideSize);
        EXPECT_EQ(sideRecord, std::vector<uint8_t>(fromPlan, fromPlan + planSize)) << key.name;
        const uint32_t noneSize = writePayloadOptions(PayloadOptions{}, fromPlan);
        EXPECT_NE(sideRecord, std::vector<uint8_t>(fromPlan, fromPlan + noneSize)) << key.name << " changed nothing";
    }
}

}  // namespace
}  // namespace vexa::test
