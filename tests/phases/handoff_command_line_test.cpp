// The msiexec command line: the tail, the configured default, the action
// switch, the transforms, the verbatim "/*" forms and the launch itself.

#include "launcher_fixture.h"

namespace vexa::test {
namespace {

constexpr char kPackage[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\PRODUCT.MSI";
constexpr char kTransform[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\PRODUCT.MST";

struct CommandLineCase {
    const char* name;
    bool payload;
    const char* tail;
    const char* defaultArgs;   // CmdLine text or key
    const char* transform;     // transformPath
    const char* transformMsi;
    std::string expected;
};

class CommandLine : public LauncherTest {
protected:
    void compose(const CommandLineCase& c) {
        state.commandTail.set(c.tail);
        state.transformPath.set(c.transform);
        state.packagePath.set(kPackage);
        if (c.payload) {
            state.usePayloadSettings();
            block().TransformMSI.set(c.transformMsi);
            state.payloadSettings.setText(kCmdLineLength, c.defaultArgs);
        } else {
            useSideFile(std::string("[VexaInstaller]\nCmdLine=") + c.defaultArgs + "\nTransformMSI=" +
                        c.transformMsi + "\n");
        }
        ComposeInstallerCommandLine(state);
    }
};

TEST_F(CommandLine, ComposesFromTailDefaultAndPlacedFiles) {
    const std::string q = "\"";
    const std::string package = q + kPackage + q;
    const std::string transforms = " TRANSFORMS=\"" + std::string(kTransform) + q;
    const CommandLineCase cases[] = {
        {"plain payload", true, "", "", "", "", "/I " + package},
        {"language transform puts /I after it", true, "", "", kTransform, "", transforms + " /I " + package},
        {"default with a UI level", true, "", "/qb", "", "", "/qb /I " + package},
        {"default with its own action", true, "", "/qb /x", "", "", "/qb /x " + package},
        {"action letters inside a value count", false, "", "URL=http://h/i", "", "", "URL=http://h/i " + package},
        {"tail replaces default and transform", true, "/qn", "/qb", kTransform, "", "/qn /I " + package},
        {"property tail", true, "PROP=1", "", "", "", "PROP=1 /I " + package},
        {"verbatim tail", true, "/*  /i product.msi /qb", "/qb", kTransform, "", "/i product.msi /qb"},
        {"verbatim tail alone", true, "/*", "", "", "", ""},
        {"verbatim default ends with the transform", true, "", "/* /i other.msi", kTransform, "",
         "/i other.msi" + transforms},
        {"product stream is a transform", true, "", "", "", "C:\\pkg\\main.msi",
         "/I \"C:\\pkg\\main.msi\" TRANSFORMS=" + package},
        {"side configuration default", false, "", "/qn", "", "", "/qn /I " + package},
        {"tail is expanded", true, "SRC=%VexaSourceDir%", "", "", "", "SRC=C:\\Setup /I " + package},
    };
    for (const auto& c : cases) {
        os.environment["vexasourcedir"] = "C:\\Setup";
        compose(c);
        EXPECT_EQ(state.installerCommandLine.c_str(), c.expected) << c.name;
        EXPECT_FALSE(state.commandLineTooLong) << c.name;
    }
}

TEST_F(CommandLine, LaunchRunsMsiexecFromTheSystemFolderWithTheLauncherPath) {
    compose({"plain", true, "", "", "", "", ""});
    LaunchInstaller(state);
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].program, "C:\\windows\\system32\\msiexec.exe");
    EXPECT_EQ(os.started[0].parameters,
              std::string("/I \"") + kPackage + "\" VEXA_SETUP_EXE_PATH=\"C:\\Setup\\setup.exe\"");
    EXPECT_EQ(os.started[0].workingFolder, "");   // payload mode: our own current folder
}

TEST_F(CommandLine, VerbatimFormAloneRunsNothing) {
    compose({"verbatim alone", true, "/*", "", "", "", ""});
    LaunchInstaller(state);
    EXPECT_TRUE(os.started.empty());
    EXPECT_EQ(state.exitCode, kExitNormal);
}

TEST_F(CommandLine, MsiexecFailureStillEndsNormally) {
    compose({"plain", true, "", "", "", "", ""});
    os.exitCodes.push_back(1603);
    LaunchInstaller(state);
    EXPECT_EQ(state.exitCode, kExitNormal);
}

TEST_F(CommandLine, PostponedRestartRunsFromTheInstallerLocation) {
    compose({"plain", true, "", "", "", "", ""});
    state.rebootPending = true;
    state.delayReboot = 1;
    os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer",
                   "InstallerLocation", "D:");
    LaunchInstaller(state);
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].program, "D:\\MSIEXEC.EXE");
    EXPECT_EQ(os.currentFolder, "D:");
    EXPECT_TRUE(os.started[0].parameters.ends_with(" VEXADELAYEDREBOOT=1"));
}

TEST_F(CommandLine, SideConfigurationRunsInTheLauncherFolder) {
    compose({"side", false, "", "", "", "", ""});
    LaunchInstaller(state);
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].workingFolder, "C:\\Setup");
}

TEST_F(CommandLine, ACommandLineThatDoesNotFitIsNotRun) {
    os.environment["big"] = std::string(1500, 'x');
    compose({"long", true, "/qn PROP=%big%", "", "", "", ""});
    LaunchInstaller(state);
    EXPECT_TRUE(os.started.empty());
    EXPECT_EQ(state.exitCode, kExitFailed);
}

}  // namespace
}  // namespace vexa::test
