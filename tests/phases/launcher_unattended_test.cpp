// Unattended runs against the scripted platform: no box, no dialog, every
// question answered and logged, the exit codes a deployment system reads,
// the resume of a LocalSystem run, and msiexec's command line.

#include "format/payload_options.h"
#include "handoff/resume.h"
#include "launcher/exit_codes.h"
#include "launcher_fixture.h"
#include "payload_image.h"

namespace vexa::test {
namespace {

constexpr char kPlaced[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\{11111111-2222-3333-4444-555555555555}\\PRODUCT.MSI";
constexpr char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

TEST(InstallerStyleExitCode, FollowsWindowsInstallersConventions) {
    struct Row {
        const char* name;
        RunEnd end;
        int expected;
    } rows[] = {
        {"msiexec succeeded", {true, 0, false, false, false, false}, 0},
        {"msiexec failed", {true, 1603, false, false, false, false}, 1603},
        {"msiexec asks for a restart", {true, 3010, false, false, false, false}, 3010},
        {"cancelled before msiexec", {false, 0, false, false, true, false}, 1602},
        {"failed before msiexec", {false, 0, false, false, false, false}, 1603},
        {"nothing left to run", {false, 0, false, false, false, true}, 0},
        {"restart left to the caller", {false, 0, false, true, false, false}, 3010},
        {"restart started", {false, 0, true, false, false, false}, 1641},
        {"a restart outranks a cancel", {false, 0, true, false, true, false}, 1641},
        {"a newer version kept", {false, 0, false, false, false, false, true}, 1638},
    };
    for (const Row& row : rows) EXPECT_EQ(installerStyleExitCode(row.end), row.expected) << row.name;
}

// Works like the pattern of the whole-run tests, with one added for each 512 bytes: byte 512 is 0
// + 1 = 1.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 29 + (i >> 9));
    return bytes;
}

class Unattended : public WholeRunTest {
protected:
    void SetUp() override {
        WholeRunTest::SetUp();
        spec.package = Pattern(200000);
        // A person would be asked by every box and dialog: none may come.
        os.onDialog = [](DialogId) -> intptr_t {
            ADD_FAILURE() << "a dialog was shown";
            // Reporting a failure does not stop the run, so the dialog still needs an answer, and
            // Cancel lets the run come to an end.
            return kAnswerCancel;
        };
    }

    // A fresh run of the launcher with this command line over image.
    int run(const std::string& commandLine, const std::vector<uint8_t>& image, uint32_t optionFlags = 0) {
        renewState();
        os.commandLineText = "\"C:\\Setup\\setup.exe\" " + commandLine;
        os.files[os.executable] = optionFlags ? WithOptions(optionFlags) : image;
        return runLauncher(state);
    }

    // Appends the options record as the last bytes of an enlarged section. It also sets
    // spec.expectedFileSize to 0, and that stays in force for images built later in the same test.
    std::vector<uint8_t> WithOptions(uint32_t flags) {
        PayloadOptions options;
        options.flags = flags;
        uint8_t record[kMaxPayloadOptionsSize];
        const uint32_t size = writePayloadOptions(options, record);
        spec.expectedFileSize = 0;
        PayloadImage image = BuildImage(spec, static_cast<uint32_t>(BuildSectionData(spec).size() + size));
        std::copy(record, record + size, image.bytes.end() - size);
        return image.bytes;
    }

    // Meant for /quiet, since /passive shows the progress window; the tests with /passive check
    // the boxes alone.
    void expectNoWindow() {
        EXPECT_TRUE(os.boxes.empty()) << (os.boxes.empty() ? "" : os.boxes[0].text);
        EXPECT_TRUE(os.dialogsShown.empty());
        EXPECT_EQ(os.progressWindowsCreated, 0);
    }

    // The last run's log: each run of the same second has a file of its own.
    std::string log(const std::string& name = "Test Product") {
        const std::string stem = "C:\\Temp\\" + name + " Setup 2026-12-18 203015";
        std::string path = stem + ".log";
        for (int n = 2; os.fileExists(stem + " (" + std::to_string(n) + ").log"); ++n)
            path = stem + " (" + std::to_string(n) + ").log";
        return os.fileText(path);
    }
};

// The author's default /qb stays in front, and the levels that /quiet and /norestart stand for
// follow the package. Unlike an attended run, this one passes msiexec's 1603 on without an options
// record.
TEST_F(Unattended, QuietKeepsTheDefaultArgumentsAndEndsWithMsiexecsCode) {
    spec.messages[0] = "/qb";
    os.exitCodes.push_back(1603);

    EXPECT_EQ(run("/quiet /norestart", BuildImage(spec).bytes), 1603);

    expectNoWindow();
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].parameters, std::string("/qb /I \"") + kPlaced +
                                            "\" /qn REBOOT=ReallySuppress VEXA_SETUP_EXE_PATH=\"C:\\Setup\\setup.exe\"");
    EXPECT_NE(log().find("Deployment switches: /quiet /norestart"), std::string::npos) << log();
    EXPECT_NE(log().find("Run ended with exit code 1603: msiexec ended with exit code 1603; /log PATH"),
              std::string::npos)
        << log();
}

TEST_F(Unattended, PassiveShowsTheProgressWindowAndGivesMsiexecItsBasicLevel) {
    EXPECT_EQ(run("/passive PROP=1", BuildImage(spec).bytes), 0);
    EXPECT_TRUE(os.boxes.empty());
    EXPECT_EQ(os.progressWindowsCreated, 1);
    ASSERT_EQ(os.started.size(), 1u);
    // The caller's property stays in front. /qb!- is msiexec's basic level without a Cancel button
    // and without modal boxes at the end.
    EXPECT_EQ(os.started[0].parameters,
              std::string("PROP=1 /I \"") + kPlaced + "\" /qb!- VEXA_SETUP_EXE_PATH=\"C:\\Setup\\setup.exe\"");
}

// msiexec's own UI level typed on the command line, as admins type it for
// msiexec: no dialog (/qn) runs as /quiet, basic UI (/qb) as /passive, and
// msiexec gets the level as it was typed, nothing added.
TEST_F(Unattended, MsiexecsOwnUiLevelAsksNobodyAndEndsWithItsCode) {
    spec.firstLanguage = "English,1033";
    spec.furtherLanguages = {"German,1031"};
    spec.transforms = {Pattern(3000)};
    os.userLanguage = 2057;   // in no list: a person would get the dialog
    const struct {
        const char* tail;
        int progressWindows;
    } rows[] = {{"/qn PROP=1", 0}, {"/qn+ PROP=1", 0}, {"/qb!- PROP=1", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tail);
        os.exitCodes = {1603};
        EXPECT_EQ(run(row.tail, BuildImage(spec).bytes), 1603);
        EXPECT_TRUE(os.boxes.empty());
        EXPECT_TRUE(os.dialogsShown.empty());
        EXPECT_EQ(os.progressWindowsCreated, row.progressWindows);
        ASSERT_EQ(os.started.size(), 1u);
        EXPECT_EQ(os.started[0].parameters, std::string(row.tail) + " /I \"" + kPlaced +
                                                "\" VEXA_SETUP_EXE_PATH=\"C:\\Setup\\setup.exe\"");
        EXPECT_NE(log().find("Language: entry 0, chosen unattended"), std::string::npos) << log();
        os.started.clear();
    }
}

// A reduced or full UI, or a level only inside a value, is a person's run.
TEST_F(Unattended, OtherUiLevelsKeepAPersonsRun) {
    for (const char* tail : {"/qr", "/qf", "PROP=\"/qn\"", "DIR=C:/qn"}) {
        SCOPED_TRACE(tail);
        os.exitCodes = {1603};
        EXPECT_EQ(run(tail, BuildImage(spec).bytes), kExitNormal);   // the launcher's own code
        EXPECT_FALSE(state.run.unattended());
        os.started.clear();
    }
}

TEST_F(Unattended, DamagedLauncherLogsUnderItsOwnNameAndFails) {
    PayloadImage image = BuildImage(spec);
    image.bytes.push_back(0);   // one byte longer than it was built

    // An attended run ends with the normal code on the same damage; a deployment system gets 1603
    // instead. The settings could still be read, so the log carries the product's name.
    EXPECT_EQ(run("/quiet", image.bytes), 1603);
    expectNoWindow();
    EXPECT_NE(log().find("Message: Corrupt installation detected."), std::string::npos) << log();
    EXPECT_NE(log().find("Run ended with exit code 1603: Corrupt installation detected."), std::string::npos)
        << log();

    image.bytes[image.sectionHeaderOffset + 4] = 'B';   // no payload section: no settings at all
    EXPECT_EQ(run("/quiet", image.bytes), 1603);
    expectNoWindow();
    EXPECT_NE(log("Vexa").find("Message: Corrupt installation detected."), std::string::npos) << log("Vexa");
}

TEST_F(Unattended, InstalledOtherVersionIsRemovedUnlessTheAuthorKeepsIt) {
    os.provideMsiLibrary();
    os.installedProducts[spec.productCode] = "1.0.0";
    EXPECT_EQ(run("/quiet", BuildImage(spec).bytes), 0);
    expectNoWindow();
    // Counts the removal; the single start after it is msiexec with the new package.
    EXPECT_EQ(os.productsConfigured.size(), 1u);
    EXPECT_EQ(os.started.size(), 1u);
    EXPECT_NE(log().find("answered unattended: Yes"), std::string::npos) << log();
    EXPECT_NE(log().find("Removal of version 1.0.0: removed"), std::string::npos) << log();

    os.productsConfigured.clear();
    os.started.clear();
    // The first run removed the product, so it has to be installed again for the question to come
    // up.
    os.installedProducts[spec.productCode] = "1.0.0";
    // The flag turns the unattended answer into No. That ends the run as a failure before msiexec
    // starts.
    EXPECT_EQ(run("/quiet", {}, kUnattendedKeepExisting), 1603);
    expectNoWindow();
    EXPECT_TRUE(os.productsConfigured.empty());
    EXPECT_TRUE(os.started.empty());
    EXPECT_NE(log().find("answered unattended: No"), std::string::npos) << log();

    // A removal that fails would bring the question back: nobody answers it.
    os.removalFails = true;
    EXPECT_EQ(run("/passive", BuildImage(spec).bytes), 1603);
    // One attempt and no second question: the run ends here instead of going round again. The
    // product is still there because the run before kept it.
    EXPECT_EQ(os.productsConfigured.size(), 1u);
    EXPECT_TRUE(os.started.empty());
}

// No silent downgrade: an installed newer version stays and the run ends
// with 1638, whatever the author's keep setting; versions compare as
// numbers, so 10.0 is newer than 2.0.0.
TEST_F(Unattended, InstalledNewerVersionIsKeptWith1638) {
    os.provideMsiLibrary();
    for (uint32_t flags : {0u, uint32_t{kUnattendedKeepExisting}}) {
        os.installedProducts[spec.productCode] = "10.0";
        os.productsConfigured.clear();
        EXPECT_EQ(run("/passive", BuildImage(spec).bytes, flags), 1638) << flags;
        expectNoWindow();
        EXPECT_TRUE(os.productsConfigured.empty());
        EXPECT_TRUE(os.started.empty());
        EXPECT_NE(log().find("Installed version 10.0 is newer than this setup's version 2.0.0: it is kept"),
                  std::string::npos) << log();
        EXPECT_NE(log().find("Run ended with exit code 1638: a newer version is installed and was kept"),
                  std::string::npos) << log();
    }
}

TEST_F(Unattended, LockedSetupWithoutThePasswordEndsBeforeAnythingIsPlaced) {
    spec.storedPassword = {'X', 'Y', 'Z', 0};
    // An attended run would open the password dialog; this one has nobody to ask and fails.
    EXPECT_EQ(run("/quiet", BuildImage(spec).bytes), 1603);
    expectNoWindow();
    EXPECT_FALSE(os.fileExists(kPlaced));
    EXPECT_EQ(run("/quiet /password=wrong", BuildImage(spec).bytes), 1603);
    // The typed password must not reach the log, which shows the switch with its value masked.
    EXPECT_EQ(log().find("wrong"), std::string::npos) << log();
    EXPECT_NE(log().find("/password=***"), std::string::npos) << log();
}

// A runtime that asks for a restart, in a run as LocalSystem: the resume goes
// where Windows runs it for that account.
TEST_F(Unattended, RuntimeRestartOfALocalSystemRun) {
    spec.requiredVersionMS = 0x00050000;
    spec.runtimeNT = WithTrailer(Pattern(5000));
    spec.streamSizeNT = static_cast<int32_t>(spec.runtimeNT.size());
    os.localSystem = true;
    struct Row {
        const char* commandLine;
        int expected;
        int restarts;
    } rows[] = {{"/quiet /norestart", 3010, 0}, {"/quiet", 1641, 1}};
    for (const Row& row : rows) {
        os.registry.clear();
        os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                       "CommonFilesDir", "C:\\Program Files\\Common Files");
        os.restartRequests = 0;
        os.started.clear();
        os.exitCodes = {3010};

        EXPECT_EQ(run(row.commandLine, BuildImage(spec).bytes), row.expected) << row.commandLine;
        expectNoWindow();
        EXPECT_EQ(os.restartRequests, row.restarts) << row.commandLine;
        EXPECT_EQ(os.started.size(), 1u) << "the runtime only";
        std::string command = os.registryText(RegistryRoot::LocalMachine, kRunOnceKey, kResumeValueName);
        EXPECT_NE(command.find(std::string("/I \"") + kPlaced + "\" /qn"), std::string::npos) << command;
        EXPECT_FALSE(os.hasRegistryValue(RegistryRoot::CurrentUser, kRunOnceKey, kResumeValueName));
        EXPECT_NE(log().find("(the runtime installer ended with exit code 3010)"), std::string::npos) << log();
    }
}

TEST_F(Unattended, NoRestartAlsoKeepsAnAttendedRunFromAsking) {
    spec.requiredVersionMS = 0x00050000;
    spec.runtimeNT = WithTrailer(Pattern(5000));
    spec.streamSizeNT = static_cast<int32_t>(spec.runtimeNT.size());
    os.exitCodes = {3010};
    EXPECT_EQ(run("/norestart /qr", BuildImage(spec).bytes), kExitNormal);   // the launcher's own codes
    EXPECT_TRUE(os.boxes.empty());
    EXPECT_EQ(os.restartRequests, 0);
    EXPECT_TRUE(os.hasRegistryValue(RegistryRoot::CurrentUser, kRunOnceKey, kResumeValueName));
}

TEST_F(Unattended, HelpListsTheSwitchesAndInstallsNothing) {
    EXPECT_EQ(run("/?", BuildImage(spec).bytes), 0);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_NE(os.boxes[0].text.find("/passive"), std::string::npos);
    EXPECT_NE(os.boxes[0].text.find("1603"), std::string::npos);
    EXPECT_TRUE(os.started.empty());
    // Captioned with the payload's product; a line for each switch of the table.
    EXPECT_EQ(os.boxes[0].caption, "Test Product");
    for (size_t i = 0; i < kDeploymentSwitchCount; ++i)
        EXPECT_NE(os.boxes[0].text.find(std::string(kDeploymentSwitches[i].usage) + "\t" +
                                        kDeploymentSwitches[i].help + "\n"),
                  std::string::npos)
            << kDeploymentSwitches[i].usage;
    for (const char* said : {"PROPERTY=value", "/x removes", "/* ARGS", "3010", "1641", "1602", "1638"})
        EXPECT_NE(os.boxes[0].text.find(said), std::string::npos) << said;

    os.boxes.clear();
    EXPECT_EQ(run("/quiet /help", BuildImage(spec).bytes), 0);
    expectNoWindow();
    EXPECT_NE(log("Vexa").find("/norestart"), std::string::npos);
}

TEST_F(Unattended, LogGoesToTheNamedFileAndMsiexecsBesideIt) {
    EXPECT_EQ(run("/quiet /log \"D:\\Deploy Logs\\new\\setup.log\"", BuildImage(spec).bytes), 0);
    EXPECT_TRUE(os.fileExists("D:\\Deploy Logs\\new\\setup.log"));
    // The folder did not exist and is created for the log.
    EXPECT_NE(std::find(os.folders.begin(), os.folders.end(), "D:\\Deploy Logs\\new"), os.folders.end());
    ASSERT_EQ(os.started.size(), 1u);
    // msiexec writes its own file beside the launcher's: setup.log gives setup_msi.log.
    EXPECT_NE(os.started[0].parameters.find(" /l*v \"D:\\Deploy Logs\\new\\setup_msi.log\""), std::string::npos)
        << os.started[0].parameters;

    // A log of msiexec's own in the tail stays the only one it writes.
    EXPECT_EQ(run("/log:D:\\a.log /l*v D:\\mine.txt", BuildImage(spec).bytes), 0);
    EXPECT_EQ(os.started.back().parameters.find("_msi.log"), std::string::npos) << os.started.back().parameters;
}

// A name that the system's code page cannot spell gives no file: the log
// takes the launcher's own name instead of being lost.
TEST_F(Unattended, LogFallsBackToTheLaunchersNameWhenTheProductsGivesNoFile) {
    os.unwritablePaths.push_back("C:\\Temp\\Test Product Setup 2026-12-18 203015.log");
    EXPECT_EQ(run("/quiet", BuildImage(spec).bytes), 0);
    EXPECT_NE(log("Vexa").find("Run ended with exit code 0"), std::string::npos);

    // Bytes of another code page than the system's would spell another name.
    os.files.clear();
    // The log of the first run has the same fallback name and would otherwise satisfy the next
    // check.
    os.unwritablePaths.clear();
    os.charSetsMatch = false;
    spec.productName = "Product \xCF\xF0\xEE";
    EXPECT_EQ(run("/quiet", BuildImage(spec).bytes), 0);
    EXPECT_NE(log("Vexa").find("Run ended with exit code 0"), std::string::npos);
    // The code pages still differ here, but plain ASCII reads the same in both, so the product's
    // name is kept.
    spec.productName = "Plain Product";   // nothing to misspell
    EXPECT_EQ(run("/quiet", BuildImage(spec).bytes), 0);
    EXPECT_NE(log("Plain Product").find("Run ended with exit code 0"), std::string::npos);
}

// Needs no image and no run, so it builds on the plain fixture, whose SetUp already chose the
// payload settings.
class UnattendedCommandLine : public LauncherTest {};

TEST_F(UnattendedCommandLine, ThePackageFollowsTheActionSwitch) {
    struct Row {
        const char* tail;
        const char* expected;
    } rows[] = {
        {"/x /qn", "/x \"P.MSI\" /qn"},
        {"/qn /x", "/qn /x \"P.MSI\""},
        {"/fvomus /qn PROP=1", "/fvomus \"P.MSI\" /qn PROP=1"},
        {"/jm /qb", "/jm \"P.MSI\" /qb"},
        {"/qn", "/qn /I \"P.MSI\""},                     // no action switch: as before
        // inside a value or quotes: no action switch, msiexec gets /I
        {"PROP=/i /qn", "PROP=/i /qn /I \"P.MSI\""},
        {"PROP=\"a /x b\" /qb", "PROP=\"a /x b\" /qb /I \"P.MSI\""},
        {"/quiet URL=http://intranet/x", "/quiet URL=http://intranet/x /I \"P.MSI\""},
        {"\"DIR=C:/Apps/My\"", "\"DIR=C:/Apps/My\" /I \"P.MSI\""},
        {"/qn\t/x", "/qn\t/x \"P.MSI\""},              // a tab separates words
        {"/x{0D5B5D3E-1111-4000-8000-000000000001} /qn", "/x{0D5B5D3E-1111-4000-8000-000000000001} /qn \"P.MSI\""},
    };
    for (const Row& row : rows) {
        state.startUp.commandTail.set(row.tail);
        composeCommandLine(state.handoff, {"P.MSI", "", ""});
        EXPECT_STREQ(state.handoff.installerCommandLine.c_str(), row.expected) << row.tail;
    }
}

}  // namespace
}  // namespace vexa::test
