// Whole runs of the launcher against the scripted platform: start-up, the
// mode choice, the ends of a run and their exit codes, and a full install.

#include "format/payload_options.h"
#include "launcher_fixture.h"
#include "payload/message_texts.h"
#include "payload_image.h"

namespace vexa::test {
namespace {

constexpr char kPlaced[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\{11111111-2222-3333-4444-555555555555}\\PRODUCT.MSI";

// The product with 31 passes through all 256 byte values before it repeats, and the shifted term
// adds one more for each 2,048 bytes, so neighbouring stretches differ. Byte 1 is 31, byte 256 is
// 0 again, and byte 2,048 is 0 + 1 = 1.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
    return bytes;
}

class Run : public WholeRunTest {
protected:
    void SetUp() override {
        WholeRunTest::SetUp();
        // Large enough for three 1 MiB blocks (1,048,576 + 1,048,576 + 902,848 bytes). The
        // progress test depends on this size for its window and its two positions.
        spec.package = Pattern(3000000);
    }

    void install(const std::vector<uint8_t>& image) { os.files[os.executable] = image; }

    int run() { return runLauncher(state); }

    // Runs the launcher itself, so the image must be installed and os.boxes must be empty
    // beforehand. A corrupt launcher reports a box but still ends with the normal code. The
    // caption is the general "Install", not the product's name, which later failures use.
    void expectCorruptBoxAndExit0() {
        EXPECT_EQ(run(), kExitNormal);
        // Stops this helper before boxes[0] is read from an empty list; the calling test goes on.
        ASSERT_EQ(os.boxes.size(), 1u);
        EXPECT_EQ(os.boxes[0].text, VEXA_TEXT_CORRUPT);
        EXPECT_EQ(os.boxes[0].caption, "Install");
        EXPECT_TRUE(os.started.empty());
    }
};

TEST_F(Run, PayloadInstallsThePackage) {
    os.commandLineText = "\"C:\\Setup\\setup.exe\" /qn";
    install(BuildImage(spec).bytes);

    EXPECT_EQ(run(), kExitNormal);
    EXPECT_TRUE(os.boxes.empty());
    EXPECT_EQ(os.files[kPlaced], spec.package);
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].program, "C:\\windows\\system32\\msiexec.exe");
    // The launcher's own path is dropped from the command line; the tail /qn comes first, then the
    // placed package, then the property that tells the package where the launcher lies.
    EXPECT_EQ(os.started[0].parameters,
              std::string("/qn /I \"") + kPlaced + "\" VEXA_SETUP_EXE_PATH=\"C:\\Setup\\setup.exe\"");
    // The folder is handed over without its closing backslash.
    EXPECT_EQ(os.environment["vexasourcedir"], "C:\\Setup");
    EXPECT_EQ(os.progressWindowsCreated, 0);   // quiet
}

// The window's position is the percentage written when a block starts, cut to a whole number. The
// third block starts at 2,097,152 bytes, so 20,971,520 / 300,000 = 69.9 gives 69. The first block
// gives no position because the window does not exist yet.
TEST_F(Run, WithoutQuietSwitchTheProgressWindowAppearsAfterTheFirstBlock) {
    install(BuildImage(spec).bytes);
    EXPECT_EQ(run(), kExitNormal);
    EXPECT_EQ(os.progressWindowsCreated, 1);
    EXPECT_EQ(os.progressCaption, "Test Product");
    // 3,000,000 content bytes in 1 MiB blocks: the window exists from the
    // second block on, which starts at 1,048,576 bytes: 10,485,760 / 300,000.
    EXPECT_EQ(os.progressPositions, (std::vector<int>{34, 69}));
    EXPECT_EQ(os.liveProgressWindow, nullptr);   // closed before msiexec runs
}

TEST_F(Run, MsiexecFailureIsNotPassedOn) {
    install(BuildImage(spec).bytes);
    // The scripted platform returns this as the started program's exit code. Without an options
    // record the run still ends normally.
    os.exitCodes.push_back(1603);
    EXPECT_EQ(run(), kExitNormal);
    EXPECT_EQ(os.started.size(), 1u);
}

// The options record that vexapack writes at the end of the section.
std::vector<uint8_t> WithOptions(const PayloadSpec& spec, uint32_t flags) {
    PayloadOptions options;
    options.flags = flags;
    uint8_t record[kMaxPayloadOptionsSize];
    const uint32_t size = writePayloadOptions(options, record);
    // The section is asked to be larger than its data by the record's size, so that the record
    // gets room of its own behind the package.
    PayloadImage image = BuildImage(spec, static_cast<uint32_t>(BuildSectionData(spec).size() + size));
    // The section is the last thing in the image, so its final bytes are also the file's final
    // bytes. Only the size that was written is copied, not the whole buffer.
    std::copy(record, record + size, image.bytes.end() - size);
    return image.bytes;
}

// The flag decides, not the presence of the record: a record with flags 0 behaves like none, and
// msiexec's 1603 comes through in the last row alone.
TEST_F(Run, InstallerExitCodeFromTheOptionsRecordPassesMsiexecsCodeOn) {
    spec.expectedFileSize = 0;
    struct Row {
        const char* name;
        bool record;
        uint32_t flags;
        int expected;
    } rows[] = {{"no record", false, 0, kExitNormal},
                {"record without the option", true, 0, kExitNormal},
                {"record with the option", true, kPassInstallerExitCode, 1603}};
    for (const Row& row : rows) {
        renewState();
        // The platform keeps its list across renewState(), so without this the count of one start
        // would fail from the second row on.
        os.started.clear();
        install(row.record ? WithOptions(spec, row.flags) : BuildImage(spec).bytes);
        os.exitCodes.push_back(1603);
        EXPECT_EQ(run(), row.expected) << row.name;
        EXPECT_EQ(os.started.size(), 1u) << row.name;
    }
}

TEST_F(Run, RuntimeThatCannotStartIsNamedAndNothingFurtherIsInstalled) {
    // The high word is the major version and the low word the minor one, so this asks for 5.0 and
    // makes the run install the runtime first.
    spec.requiredVersionMS = 0x00050000;
    spec.runtimeNT = WithTrailer(Pattern(5000));
    // The size must cover the runtime together with its trailer, so it is taken after WithTrailer.
    spec.streamSizeNT = static_cast<int32_t>(spec.runtimeNT.size());
    install(BuildImage(spec).bytes);
    os.startFails = true;
    // The system's text carries a %1 that the launcher has to fill with the program's path; the
    // second search below finds the path directly in front of the rest of the sentence.
    os.startFailureText = "%1 is not a valid Win32 application.";

    EXPECT_EQ(run(), kExitFailed);
    ASSERT_EQ(os.started.size(), 1u);   // the runtime; msiexec never
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].caption, "Test Product");
    EXPECT_NE(os.boxes[0].text.find(os.started[0].program), std::string::npos);
    EXPECT_NE(os.boxes[0].text.find(os.started[0].program + " is not a valid Win32 application."), std::string::npos);
    EXPECT_FALSE(os.fileExists(kPlaced));
    EXPECT_FALSE(os.fileExists(os.started[0].program));   // the extracted runtime is removed
}

// The product's name in the caption shows that the settings were already read when the tail is
// refused, and /qn does not hold the box back. The refusal comes before the package is placed, so
// nothing has to be undone.
TEST_F(Run, TailBeyondTheBufferEndsWithTooLongNotCorrupt) {
    os.commandLineText = "setup.exe /qn PROP=" + std::string(40000, 'x');
    install(BuildImage(spec).bytes);
    EXPECT_EQ(run(), kExitFailed);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_NE(os.boxes[0].text.find("too long"), std::string::npos);
    EXPECT_EQ(os.boxes[0].caption, "Test Product");
    EXPECT_TRUE(os.started.empty());
    EXPECT_FALSE(os.fileExists(kPlaced));
}

// Early ends release what the run made, as the normal end does: the self
// file, the progress window and the animation's temporary clip.
TEST_F(Run, EveryEndReleasesWhatTheRunMade) {
    // A non-null address is enough for the look-up to succeed. It is no real function, so nothing
    // may call through it.
    os.libraries["msvfw32.dll"]["MCIWndCreateA"] = reinterpret_cast<void*>(1);
    os.resources["AVI/112"] = {'R', 'I', 'F', 'F'};
    os.provideMsiLibrary();
    struct Row {
        const char* name;
        bool damagedPackage;
        bool installedOtherVersion;   // the removal question, answered No
        int expected;
    } rows[] = {{"normal end", false, false, kExitNormal},
                {"CRC failure", true, false, kExitFailed},
                {"removal refused", false, true, kExitFailed}};
    for (const Row& row : rows) {
        renewState();
        // Starts each row without an installed product, so that the removal question comes up in
        // its own row only.
        os.installedProducts.clear();
        if (row.installedOtherVersion) os.installedProducts[spec.productCode] = "1.0.0";
        PayloadSpec dotNet = spec;     // the framework's installer runs with the animation
        dotNet.requiredVersionMS = 0x00020000;
        // Packed as in the side file test below, the two halves read 2.0.50727.42: 0xC627 is
        // 50,727 and 0x2A is 42.
        dotNet.requiredVersionLS = 0xC627002A;
        dotNet.runtime9X = WithTrailer(Pattern(3000));
        // The bytes go into runtime9X while their size goes, negated, into streamSizeNT. The
        // runtime test above uses runtimeNT with a positive size instead.
        dotNet.streamSizeNT = -static_cast<int32_t>(dotNet.runtime9X.size());
        PayloadImage image = BuildImage(dotNet);
        // The bit is flipped after the image was built, so the stored checksum still belongs to
        // the undamaged package.
        if (row.damagedPackage) image.bytes[image.packageStreamOffset + 5] ^= 0x01;
        install(image.bytes);

        EXPECT_EQ(run(), row.expected) << row.name;
        // One animation in each row shows that the framework's installer ran before the damaged
        // package or the refused removal ended the run.
        EXPECT_EQ(os.animationsOpened.size(), 1u) << row.name;
        // The emptiness test comes first because the check above does not stop the test, and
        // animationsOpened[0] must not be read from an empty list.
        EXPECT_FALSE(os.animationsOpened.empty() || os.fileExists(os.animationsOpened[0])) << row.name;
        EXPECT_EQ(os.liveProgressWindow, nullptr) << row.name;
        EXPECT_FALSE(state.streams.selfFile.isOpen()) << row.name;
        os.animationsOpened.clear();
    }
}

// One image for each thing the launcher needs to find its section: the section's name, the MZ
// mark, a header offset within reach, an offset that is not negative, and a file long enough to
// hold that offset at all.
TEST_F(Run, UnreadableOrForeignExecutablesAreCorrupt) {
    PayloadImage noSection = BuildImage(spec);
    noSection.bytes[noSection.sectionHeaderOffset + 4] = 'B';   // ".VEXB"
    PayloadImage notMz = BuildImage(spec);
    notMz.bytes[0] = 'X';
    PayloadImage farTable = BuildImage(spec);
    // The offset is little-endian, so these two bytes put 0x05F0, or 1,520, into its low half.
    farTable.bytes[60] = 0xF0;                                  // e_lfanew beyond the probe
    farTable.bytes[61] = 0x05;
    PayloadImage wildOffset = BuildImage(spec);
    for (int i = 60; i < 64; ++i) wildOffset.bytes[i] = 0xFF;   // e_lfanew = -1
    std::vector<uint8_t> tiny = {'M', 'Z'};

    for (const auto* image : {&noSection.bytes, &notMz.bytes, &farTable.bytes, &wildOffset.bytes, &tiny}) {
        os.boxes.clear();
        install(*image);
        renewState();
        expectCorruptBoxAndExit0();
    }
}

TEST_F(Run, LauncherPathOfTheBuffersLengthRunsAndALongerOneIsCorrupt) {
    // The path buffer holds 256 bytes: 255 characters and their NUL.
    const std::string folder = "C:\\" + std::string(240, 'd') + "\\";
    for (size_t length : {255u, 256u}) {
        SCOPED_TRACE(length);
        os = FakeOs{};
        renewState();
        os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                       "CommonFilesDir", kCommonFiles);
        os.executable = folder + std::string(length - folder.size() - 4, 's') + ".exe";
        os.commandLineText = "setup.exe /qr";   // attended: the corrupt box shows
        install(BuildImage(spec).bytes);
        if (length == 256) {
            expectCorruptBoxAndExit0();
            continue;
        }
        EXPECT_EQ(run(), kExitNormal);
        EXPECT_TRUE(os.boxes.empty());
        ASSERT_EQ(os.started.size(), 1u);
        EXPECT_NE(os.started[0].parameters.find("VEXA_SETUP_EXE_PATH=\"" + os.executable + "\""), std::string::npos);
        EXPECT_EQ(os.environment["vexasourcedir"], folder.substr(0, folder.size() - 1));
    }
}

TEST_F(Run, MissingExecutableIsCorrupt) {
    expectCorruptBoxAndExit0();
}

TEST_F(Run, SizeDifferingFromExpectedIsCorrupt) {
    // The byte is added after the image was built, so the file is one byte longer than the
    // launcher expects of itself.
    auto image = BuildImage(spec).bytes;
    image.push_back(0);
    install(image);
    expectCorruptBoxAndExit0();
}

TEST_F(Run, CodeLongerThanItsBufferIsCorrupt) {
    // The stored length counts the NUL, so 128 characters give 129.
    spec.productCode = std::string(128, 'C');   // stored length 129
    install(BuildImage(spec).bytes);
    expectCorruptBoxAndExit0();
}

TEST_F(Run, PackageNameThatLeavesItsFolderIsCorrupt) {
    // The names climb out of the folder, go below it, name a drive with and without a root, hold a
    // control character, hold two dots in a row, have a two-letter extension, or are empty.
    const char* names[] = {"..\\..\\EVIL.TMP", "..\\x.TMP", "sub/x.TMP", "C:x.TMP", "C:\\x.TMP",
                           "x\tyz.TMP", "a..b.TMP", "x.MS", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        os.boxes.clear();
        // The launcher's own file goes too and install() puts it back, so the count of one file
        // below proves that nothing was placed.
        os.files.clear();
        os.folders.clear();
        renewState();
        spec.packageFileName = name;
        install(BuildImage(spec).bytes);
        expectCorruptBoxAndExit0();
        EXPECT_EQ(os.files.size(), 1u) << "nothing but the launcher itself";
        EXPECT_TRUE(os.folders.empty());
    }
}

TEST_F(Run, PackageNameWithADoubleByteCharacterIsPlain) {
    // 0x83 0x5C is one Japanese character whose trail byte is a backslash.
    os.leadBytes = {0x83};
    spec.packageFileName = "\x83\\.TMP";
    os.commandLineText = "setup.exe /qn";
    install(BuildImage(spec).bytes);
    EXPECT_EQ(run(), kExitNormal);
    EXPECT_TRUE(os.boxes.empty());
    EXPECT_TRUE(os.fileExists("C:\\Program Files\\Common Files\\Vexa Installation Wizard\\{11111111-2222-3333-4444-555555555555}\\\x83\\.MSI"));
}

TEST_F(Run, SectionSizeChoosesTheMode) {
    // 1,023 raw bytes: side configuration, and without a side file nothing happens.
    install(BuildStubImage(1023).bytes);
    EXPECT_EQ(run(), kExitNormal);
    EXPECT_TRUE(os.boxes.empty());
    EXPECT_TRUE(os.started.empty());
    // The settings pointer shows which source was chosen, even though this run leaves no other
    // trace.
    EXPECT_EQ(state.run.settings, &state.sideFileSettings);

    // 1,024 raw bytes of zeros: a payload (whose package then fails its check).
    renewState();
    install(BuildStubImage(1024).bytes);
    // The exit code is left unchecked, because the run goes on to fail on its empty package and
    // only the chosen mode matters here.
    run();
    EXPECT_EQ(state.run.settings, &state.payloadSettings);
}

// Damage to the package, unlike damage to the launcher's structure, ends with the failure code,
// and no file is left at the package's place.
TEST_F(Run, FlippedPackageByteIsACrcErrorWithExit1) {
    PayloadImage image = BuildImage(spec);
    image.bytes[image.packageStreamOffset + 12345] ^= 0x08;
    install(image.bytes);
    EXPECT_EQ(run(), kExitFailed);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, VEXA_TEXT_CRC_ERROR);
    EXPECT_FALSE(os.fileExists(kPlaced));
    EXPECT_TRUE(os.started.empty());
}

TEST_F(Run, ConfiguredMessageTextsReplaceTheBuiltInOnes) {
    // The texts are found by position: entry 4 replaces the text that the previous test sees as
    // the built-in one.
    spec.messages[4] = "Your download is damaged.";   // CRCError
    PayloadImage image = BuildImage(spec);
    image.bytes[image.packageStreamOffset + 1] ^= 0x01;
    install(image.bytes);
    EXPECT_EQ(run(), kExitFailed);
    EXPECT_EQ(lastBoxText(), "Your download is damaged.");
}

// 512 bytes lie below the 1,024 that make a payload. The package is used where it lies beside the
// launcher, and /qn comes from the ini's CmdLine, which also makes the run quiet.
TEST_F(Run, SideConfigurationInstallsFromTheLauncherFolder) {
    install(BuildStubImage(512).bytes);
    os.setIni("C:\\Setup\\setup.ini",
              "[VexaInstaller]\nProductFile=product.msi\nProductCode={A}\nProductVersion=1.0\nCmdLine=/qn\n");
    EXPECT_EQ(run(), kExitNormal);
    EXPECT_TRUE(state.run.quiet);
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].parameters,
              "/qn /I \"C:\\Setup\\product.msi\" VEXA_SETUP_EXE_PATH=\"C:\\Setup\\setup.exe\"");
    EXPECT_EQ(os.started[0].workingFolder, "C:\\Setup");
}

// Code and version are both needed, and both must stand in the launcher's own section; each ini
// breaks one of these conditions.
TEST_F(Run, SideConfigurationWithoutProductEndsSilently) {
    install(BuildStubImage(512).bytes);
    for (const char* ini : {"[VexaInstaller]\nProductVersion=1.0\n", "[VexaInstaller]\nProductCode={A}\n",
                            "[Other]\nProductCode={A}\nProductVersion=1.0\n"}) {
        os.setIni("C:\\Setup\\setup.ini", ini);
        renewState();
        EXPECT_EQ(run(), kExitNormal) << ini;
        EXPECT_TRUE(os.boxes.empty()) << ini;
        EXPECT_TRUE(os.started.empty()) << ini;
    }
}

TEST_F(Run, SideConfigurationMessagesComeFromTheIni) {
    install(BuildStubImage(512).bytes);
    os.setIni("C:\\Setup\\setup.ini", "[VexaInstaller]\nProductCode={A}\nProductVersion=1.0\nCRCError=Bad data\n");
    // SetUp cleared the path and RunLauncher, which would find it, is not called here. The side
    // file is looked up from it, so it must be set before read().
    state.startUp.modulePath.set(os.executable.c_str());
    ASSERT_TRUE(state.sideFileSettings.read(os, state.startUp.modulePath.c_str()));
    state.useSideFileSettings();
    char text[256];
    MessageText(*state.run.settings, state.os, MessageId::CRCError, text, sizeof text);
    EXPECT_STREQ(text, "Bad data");
    // The ini has no key for this message, so the built-in text is used. Each message falls back
    // by itself.
    MessageText(*state.run.settings, state.os, MessageId::SpaceError, text, sizeof text);
    EXPECT_STREQ(text, VEXA_TEXT_SPACE_ERROR);
}

TEST_F(Run, SideConfigurationReadsTheFontAndRuntimeKeys) {
    os.setIni("C:\\Setup\\setup.ini",
              "[VexaInstaller]\nProductCode={A}\nProductVersion=1.0\nProductName=Demo\n"
              "VexaInitLangAlwaysPrompt=1\nRuntimeVersion=1.10.1029.1\nRemove Previous=2\n"
              "RuntimeNT=instmsiw.exe\nRuntimeSizeNT=1500000\nRuntimeDotNetUpdate=u.exe\nDelayReboot=257\n");
    state.startUp.modulePath.set(os.executable.c_str());
    SideFileSettings& side = state.sideFileSettings;
    ASSERT_TRUE(side.read(os, state.startUp.modulePath.c_str()));
    // The ini gives no size, font or opening caption, so these checks see the defaults.
    EXPECT_EQ(side.charSize(), 0x88);
    EXPECT_TRUE(side.alwaysAskLanguage());
    EXPECT_STREQ(side.charFont(), "MS Sans Serif");
    EXPECT_STREQ(side.productName(), "Demo");
    EXPECT_STREQ(side.initCaption(), "Initializing Vexa Installation Wizard...");
    EXPECT_EQ(side.requiredVersion().ms, 0x0001000Au);
    // Each half holds two 16-bit parts of 1.10.1029.1: 1 and 10 give 0x0001000A, and 1029, which
    // is 0x0405, with 1 gives 0x04050001.
    EXPECT_EQ(side.requiredVersion().ls, 0x04050001u);
    // The value 2 in the ini does not count as a yes.
    EXPECT_FALSE(side.removePrevious());
    EXPECT_TRUE(side.runtime(RuntimeKind::RuntimeNT).programNamed);
    EXPECT_TRUE(side.runtime(RuntimeKind::Runtime9X).programNamed);   // the .NET update shares the 9x field
    EXPECT_EQ(side.runtime(RuntimeKind::RuntimeNT).downloadSize, 1500000);
    // The ini says 257, which is 256 + 1, and the setting reads as 1.
    EXPECT_EQ(side.delayReboot(), 1);
}

TEST_F(Run, DelayRebootNeedsAtLeastWindowsInstaller2) {
    struct {
        uint32_t requiredMS;
        uint8_t expected;
    } cases[] = {{0x0001000A, 0}, {0x00020000, 1}, {0, 1}};
    // Required version 1.10 turns the option off, while 2.0 leaves it on, and so does 0.
    for (const auto& c : cases) {
        spec.requiredVersionMS = c.requiredMS;
        spec.delayReboot = 1;
        install(BuildImage(spec).bytes);
        renewState();
        os.commandLineText = "setup.exe /*";   // stop before msiexec
        run();
        EXPECT_EQ(state.run.delayReboot, c.expected) << std::hex << c.requiredMS;
    }
}

}  // namespace
}  // namespace vexa::test
