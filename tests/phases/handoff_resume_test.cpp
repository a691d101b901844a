// The resume command within what Windows runs from RunOnce, the values an
// earlier run left, and a runtime installer that cannot be started.

#include <gtest/gtest.h>

#include "handoff/command_line.h"
#include "handoff/resume.h"
#include "prereq_support.h"

namespace vexa {
namespace {

using test::RuntimeFixture;

// Drives the restart step against a fake system and reads back the registry, the message boxes and
// the restart count it leaves. The resume fixture fills in a product code, long paths and their
// short forms; compose() then builds the installer command from that state, and RestartAndResume()
// decides what to register. Tests that change the command tail must do so before compose(), which
// reads it. The last test covers a runtime installer that fails to start.
constexpr char kCode[] = "{12345678-9ABC-DEF0-1234-56789ABCDEF0}";
constexpr char kFolder[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\";

struct ResumeFixture : RuntimeFixture {
    // A package name long enough that the whole command passes 260 characters.
    std::string package = std::string(kFolder) + std::string(150, 'p') + ".MSI";

    ResumeFixture() {
        block().productCode.set(kCode);
        state.startUp.modulePath.set("C:\\Users\\Somebody\\Downloads\\Product Setup\\setup.exe");
        state.handoff.packagePath.set(package.c_str());
        state.startUp.commandTail.set("/qn");
        os.shortPaths[package] = "C:\\PROGRA~1\\COMMON~1\\VEXAIN~1\\PPPPPP~1.MSI";
        os.shortPaths["C:\\Users\\Somebody\\Downloads\\Product Setup\\setup.exe"] = "C:\\Users\\SOMEBO~1\\DOWNLO~1\\PRODUC~1\\setup.exe";
        os.shortPaths["C:\\windows\\system32\\msiexec.exe"] = "C:\\windows\\system32\\msiexec.exe";
    }
    void compose() {
        composeInstallerCommandLine(state.handoff);
        appendLauncherPath(state.handoff, state.startUp.modulePath.c_str());
    }
    bool registered() const {
        return os.hasRegistryValue(RegistryRoot::CurrentUser, kRunOnceKey, kResumeValueName);
    }
    std::string runOnce() const { return os.registryText(RegistryRoot::CurrentUser, kRunOnceKey, kResumeValueName); }
};

TEST(Resume, ALongCommandIsRegisteredWithTheShortFormsOfItsPaths) {
    ResumeFixture f;
    f.compose();
    ASSERT_GT(f.state.handoff.installerCommandLine.size() + 36, kResumeCommandLimit - 1);
    restartAndResume(f.state.handoff);
    EXPECT_EQ(f.runOnce(),
              "\"C:\\windows\\system32\\msiexec.exe\" /qn /I \"C:\\PROGRA~1\\COMMON~1\\VEXAIN~1\\PPPPPP~1.MSI\" "
              "VEXA_SETUP_EXE_PATH=\"C:\\Users\\SOMEBO~1\\DOWNLO~1\\PRODUC~1\\setup.exe\"");
    EXPECT_LT(f.runOnce().size(), kResumeCommandLimit);
    EXPECT_TRUE(f.os.boxes.empty());
    EXPECT_EQ(f.os.restartRequests, 1);
}

// A command that no short form brings below the limit is never registered
// cut; the Reboot question says that setup must be run again.
TEST(Resume, ACommandThatCannotFitAsksWithTheRunAgainSentence) {
    for (int answer : {kAnswerYes, kAnswerNo}) {
        ResumeFixture f;
        f.state.startUp.commandTail.set(("/qn PROP=" + std::string(300, 'x')).c_str());
        f.compose();
        f.os.boxAnswers = {answer};
        restartAndResume(f.state.handoff);
        EXPECT_FALSE(f.registered()) << answer;
        ASSERT_EQ(f.os.boxes.size(), 1u) << answer;
        EXPECT_EQ(f.os.boxes[0].text, std::string(VEXA_TEXT_REBOOT) + kRunSetupAgainText) << answer;
        EXPECT_EQ(f.os.boxes[0].style, static_cast<uint32_t>(kBoxYesNo)) << answer;
        EXPECT_EQ(f.os.restartRequests, answer == kAnswerYes ? 1 : 0) << answer;
        EXPECT_EQ(f.state.run.rebootStarted, answer == kAnswerYes) << answer;
    }
}

TEST(Resume, UnknownSystemFolderRegistersNothing) {
    ResumeFixture f;
    f.state.handoff.installerCommandLine.set("/I \"C:\\p.msi\"");
    f.os.systemFolderPath = "";
    f.os.boxAnswers = {kAnswerYes};
    restartAndResume(f.state.handoff);
    EXPECT_FALSE(f.registered());
    EXPECT_EQ(f.os.restartRequests, 1);
}

TEST(Resume, ValuesLeftByAnEarlierRunAreRemovedFromRunAndRunOnce) {
    ResumeFixture f;
    f.os.setRegistry(RegistryRoot::CurrentUser, kRunKey, kResumeValueName, "old command");
    f.os.setRegistry(RegistryRoot::CurrentUser, kRunOnceKey, kResumeValueName, "restart that never came");
    removeResumeValue(f.state.handoff);
    EXPECT_FALSE(f.os.hasRegistryValue(RegistryRoot::CurrentUser, kRunKey, kResumeValueName));
    EXPECT_FALSE(f.registered());
}

// The framework's installer cannot start: the update must not run on top.
TEST(ProgramStart, AFailedStartRunsNothingAfterIt) {
    RuntimeFixture f;
    f.block().dotNetMode = true;
    f.requireMsi(0x00020000, 0xC627002A);
    f.payload("framework bytes", "update bytes");
    f.os.startFails = true;
    ensureRuntime(f.state.runtime);
    EXPECT_TRUE(f.state.run.programNotStarted);
    EXPECT_EQ(f.state.run.exitCode, kExitFailed);
    EXPECT_EQ(f.os.started.size(), 1u);
    EXPECT_EQ(f.os.boxes.size(), 1u);
}

}  // namespace
}  // namespace vexa
