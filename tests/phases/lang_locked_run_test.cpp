// Whole runs over launchers that vexapack writes: the language step, the
// password and the descrambling of the package and the chosen transform all
// meet the launcher's reader and its index of the streams.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../unit/vexapack_msi_fixture.h"
#include "pack/payload_build.h"
#include "format/scramble.h"
#include "launcher_fixture.h"
#include "password/password.h"
#include "payload/message_texts.h"
#include "ui/language_dialog.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

constexpr char kFolder[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\{11111111-2222-3333-4444-555555555555}\\";
WindowHandle const kDialog = reinterpret_cast<WindowHandle>(0xD1A);

// A linear congruential generator, so the same seed gives the same bytes on each run. The byte is
// taken from bit 16 upwards because the lowest bits of such a generator repeat after short
// periods.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LockedRun : public LauncherTest {
protected:
    fs::path folder;
    std::vector<uint8_t> package = Noise(65541, 1);   // one full block and a 5-byte tail
    // The first is larger than one block of 65536 bytes and the second smaller, so both cases are
    // descrambled. Language index n uses element n - 1; index 0 is English and has no transform.
    std::vector<std::vector<uint8_t>> transforms = {Noise(70001, 2), Noise(3003, 3)};
    std::vector<std::string> typed;                    // answers to the password dialog, in turn
    int passwordDialogs = 0;
    int chosenLanguage = -1;                           // -1: the user never gets to choose

    void SetUp() override {
        LauncherTest::SetUp();
        // The test's name is part of the path, so that tests do not overwrite each other's input
        // files or remove them in TearDown().
        folder = fs::temp_directory_path() /
                 ("vexa-lang-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        // The launcher derives its target folder from this value; kFolder is the same path with
        // the wizard's own folder added.
        os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                       "CommonFilesDir", "C:\\Program Files\\Common Files");
        os.commandLineText = "\"C:\\Setup\\setup.exe\"";
        os.onDialog = [this](DialogId id) -> intptr_t { return answer(id); };
    }
    void TearDown() override { fs::remove_all(folder); }

    intptr_t answer(DialogId id) {
        os.dialogResults.clear();
        if (id == kLanguageDialog) {
            state.language.opened(kDialog);
            if (os.dialogResults.empty()) {
                EXPECT_GE(chosenLanguage, 0) << "the dialog waits, but the test chose nothing";
                os.listSelection[kLanguageList] = chosenLanguage;
                state.language.command(kDialog, kAnswerOk);
            }
            return os.dialogResults.back();
        }
        EXPECT_EQ(id, kPasswordDialog);
        state.password.opened(kDialog);
        if (static_cast<size_t>(passwordDialogs) >= typed.size()) {
            passwordDialogCommand(state.password, kDialog, kAnswerCancel);
        } else {
            os.editTexts[kPasswordEdit] = typed[static_cast<size_t>(passwordDialogs)];
            passwordDialogCommand(state.password, kDialog, kAnswerOk);
        }
        ++passwordDialogs;
        return os.dialogResults.back();
    }

    // Packs a launcher with vexapack and makes it the launcher's own file.
    std::vector<uint8_t> pack(const std::string& password, bool alwaysAsk = false) {
        WriteFile(folder / "stub.exe", vexatest::makeStub());
        // vexapack packs only files of their kind: a database and transforms,
        // grown to the sizes above.
        package = vexatest::writeMsi(folder / "product.msi", {}, package.size(), 1);
        // The name given here ends in .TMP, but the tests look for PRODUCT.MSI and PRODUCT.MST:
        // the launcher puts its own extension on the base name.
        std::string ini = "[VexaInstaller]\nProductName=Locked Product\nProductCode={11111111-2222-3333-4444-555555555555}\n"
                          "ProductVersion=1.0\nPackageFile=product.msi\nPackageFileName=PRODUCT.TMP\nCmdLine=/qn\n"
                          "VexaInitLangDefault=English,1033\n";
        if (!password.empty()) ini += "Password=" + password + "\n";
        if (alwaysAsk) ini += "VexaInitLangAlwaysPrompt=1\n";
        const char* names[] = {"French,1036", "German,1031"};
        for (size_t i = 0; i < transforms.size(); ++i) {
            std::string file = "lang" + std::to_string(i + 1) + ".mst";
            transforms[i] = vexatest::compoundFile(0x82, transforms[i].size(), static_cast<uint32_t>(i + 2));
            WriteFile(folder / file, transforms[i]);
            ini += "Language" + std::to_string(i + 1) + "=" + names[i] + "\n";
            ini += "TransformFile" + std::to_string(i + 1) + "=" + file + "\n";
        }
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before buildSetup() reads it.
        std::ofstream(folder / "setup.ini") << ini;
        vexapack::ProgressSink quiet;
        vexapack::buildSetup(folder / "setup.ini", folder / "setup.exe", folder / "stub.exe", quiet);
        std::vector<uint8_t> image = ReadFile(folder / "setup.exe");
        os.files[os.executable] = image;
        return image;
    }

    // A file that was never placed comes back as an empty vector, which the Cancel tests rely on.
    std::vector<uint8_t> placed(const char* name) { return os.files[std::string(kFolder) + name]; }
};

TEST_F(LockedRun, LowerCasePasswordUnlocksPackageAndTheSecondTransform) {
    os.userLanguage = 1031;   // German, the second further language
    pack("OPEN SESAME");
    typed = {"open", "open sesame"};
    EXPECT_EQ(runLauncher(state), kExitNormal);
    EXPECT_EQ(passwordDialogs, 2);
    EXPECT_TRUE(os.boxes.empty());
    EXPECT_EQ(state.run.languageIndex, 2);
    EXPECT_EQ(placed("PRODUCT.MSI"), package);
    EXPECT_EQ(placed("PRODUCT.MST"), transforms[1]);
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_NE(os.started[0].parameters.find(std::string("TRANSFORMS=\"") + kFolder + "PRODUCT.MST\""),
              std::string::npos);
    for (char c : state.password.typedText) ASSERT_EQ(c, '\0');
}

TEST_F(LockedRun, FirstTransformChosenInTheDialogOfALockedPayload) {
    os.userLanguage = 2057;
    chosenLanguage = 1;
    pack("KEY", /*alwaysAsk=*/true);
    typed = {"key"};
    EXPECT_EQ(runLauncher(state), kExitNormal);
    EXPECT_EQ(placed("PRODUCT.MSI"), package);
    EXPECT_EQ(placed("PRODUCT.MST"), transforms[0]);
}

TEST_F(LockedRun, CancelInThePasswordDialogEndsWithOneAndPlacesNothing) {
    os.userLanguage = 1033;
    pack("KEY");
    typed = {"nope"};
    EXPECT_EQ(runLauncher(state), kExitFailed);
    EXPECT_EQ(passwordDialogs, 2);
    EXPECT_TRUE(placed("PRODUCT.MSI").empty());
    EXPECT_TRUE(os.started.empty());
    EXPECT_FALSE(state.streams.crc.built);
}

TEST_F(LockedRun, CancelInTheLanguageDialogEndsWithZeroBeforeThePassword) {
    os.userLanguage = 2057;
    pack("KEY");
    os.onDialog = [this](DialogId id) -> intptr_t {
        EXPECT_EQ(id, kLanguageDialog);
        state.language.opened(kDialog);
        state.language.command(kDialog, kAnswerCancel);
        return os.dialogResults.back();
    };
    EXPECT_EQ(runLauncher(state), kExitNormal);
    EXPECT_EQ(os.dialogsShown, std::vector<DialogId>{kLanguageDialog});
    EXPECT_TRUE(placed("PRODUCT.MSI").empty());
}

TEST_F(LockedRun, StreamsScrambledFromAnotherSeedFailTheirCrc) {
    os.userLanguage = 1033;
    std::vector<uint8_t> image = pack("KEY");
    // Re-scramble the stored package from a state the launcher never has: the
    // password still matches, the package no longer descrambles.
    int32_t afterPassword = kScrambleSeed;
    char password[] = "KEY";
    scramblePassword(afterPassword, password, 3);
    std::vector<uint8_t> scrambled = package;
    int32_t generator = afterPassword;
    for (size_t at = 0; at < scrambled.size(); at += 65536)
        descrambleBlock(generator, scrambled.data() + at,
                        static_cast<int32_t>(std::min<size_t>(65536, scrambled.size() - at)));
    auto found = std::search(image.begin(), image.end(), scrambled.begin(), scrambled.end());
    ASSERT_NE(found, image.end()) << "the package is stored scrambled from the state the password left";
    std::vector<uint8_t> foreign = package;
    int32_t other = afterPassword == 12345 ? 54321 : 12345;
    for (size_t at = 0; at < foreign.size(); at += 65536)
        descrambleBlock(other, foreign.data() + at, static_cast<int32_t>(std::min<size_t>(65536, foreign.size() - at)));
    std::copy(foreign.begin(), foreign.end(), found);
    os.files[os.executable] = image;
    typed = {"key"};

    EXPECT_EQ(runLauncher(state), kExitFailed);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, VEXA_TEXT_CRC_ERROR);
    EXPECT_EQ(os.boxes[0].caption, "Install");
    EXPECT_TRUE(os.started.empty());
    EXPECT_FALSE(os.fileExists(std::string(kFolder) + "PRODUCT.MSI")) << "no half-written package is left";
}

}  // namespace
}  // namespace vexa::test
