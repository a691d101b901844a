// The msiexec command line: the tail, the configured default, the action
// switch, the transforms, the verbatim "/*" forms and the launch itself.

#include "launcher_fixture.h"
#include "run/run_log.h"

namespace vexa::test {
namespace {

// These paths are put straight into state.handoff; no test in this group places a file. The two
// .MST names differ because one command line can carry both the product's own transform and the
// language's, joined by a semicolon in a single TRANSFORMS value.
constexpr char kPackage[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\PRODUCT.MSI";
constexpr char kTransform[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\PRODUCT.MST";
constexpr char kLanguage[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\PRODUCT_LANGUAGE.MST";

// One composition: its inputs and the whole line expected from them. The transform is given as an
// already placed path, and an empty string stands for no language transform. A non-empty
// transformMsi changes what the package path means, as compose() shows.
struct CommandLineCase {
    const char* name;
    bool payload;
    const char* tail;
    const char* defaultArgs;   // CmdLine text or key
    const char* transform;     // transformPath
    const char* transformMsi;
    std::string expected;
};

// Most tests go through compose() and then either compare installerCommandLine or call
// launchInstaller(), which adds properties of its own behind the composed text and leaves the
// start in os.started. The test of long command lines fills the fields itself.
class CommandLine : public LauncherTest {
protected:
    // Sets the tail, both paths and the two settings, then composes last, because the composition
    // reads all of them. The same two settings come from the payload's block and texts or from the
    // side file's keys, so a case can be run in either mode.
    void compose(const CommandLineCase& c) {
        state.startUp.commandTail.set(c.tail);
        state.handoff.transformPath.set(c.transform);
        // With transformMsi set, the placed product stream is itself a transform for the package
        // that transformMsi names. The .MST path then ends up in TRANSFORMS, while /I names the
        // other package.
        state.handoff.packagePath.set(c.transformMsi[0] ? kTransform : kPackage);
        if (c.payload) {
            state.usePayloadSettings();
            block().transformMSI.set(c.transformMsi);
            state.payloadSettings.setText(kCmdLineLength, c.defaultArgs);
        } else {
            useSideFile(std::string("[VexaInstaller]\nCmdLine=") + c.defaultArgs + "\nTransformMSI=" +
                        c.transformMsi + "\n");
        }
        composeInstallerCommandLine(state.handoff);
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
        {"action letters inside a value are none", false, "", "URL=http://h/i", "", "", "URL=http://h/i /I " + package},
        // A tail replaces the default but keeps the language, unless it names
        // TRANSFORMS itself (as a word of its own, outside quotes, any case).
        {"tail replaces the default, keeps the transform", true, "/qn", "/qb", kTransform, "",
         "/qn" + transforms + " /I " + package},
        {"property tail keeps the transform", true, "INSTALLDIR=C:\\Apps", "", kTransform, "",
         "INSTALLDIR=C:\\Apps" + transforms + " /I " + package},
        {"tail's own TRANSFORMS wins", true, "/qn TRANSFORMS=mine.mst", "", kTransform, "",
         "/qn TRANSFORMS=mine.mst /I " + package},
        {"tail's own transforms= in lower case", true, "transforms=\"a.mst;b.mst\"", "", kTransform, "",
         "transforms=\"a.mst;b.mst\" /I " + package},
        {"TRANSFORMS inside a value is no property", true, "NOTE=\"x TRANSFORMS=y\" MYTRANSFORMS=z", "", kTransform, "",
         "NOTE=\"x TRANSFORMS=y\" MYTRANSFORMS=z" + transforms + " /I " + package},
        {"property tail", true, "PROP=1", "", "", "", "PROP=1 /I " + package},
        {"verbatim tail", true, "/*  /i product.msi /qb", "/qb", kTransform, "", "/i product.msi /qb"},
        {"verbatim tail alone", true, "/*", "", "", "", ""},
        {"verbatim default ends with the transform", true, "", "/* /i other.msi", kTransform, "",
         "/i other.msi" + transforms},
        {"product stream is a transform", true, "", "", "", "C:\\pkg\\main.msi",
         "/I \"C:\\pkg\\main.msi\" TRANSFORMS=\"" + std::string(kTransform) + q},
        // One TRANSFORMS value (msiexec keeps one): the product's transform, then the language's.
        {"transform package with a language", true, "", "/qb", kLanguage, "C:\\pkg\\main.msi",
         "/qb /I \"C:\\pkg\\main.msi\" TRANSFORMS=\"" + std::string(kTransform) + ";" + kLanguage + q},
        {"a tail keeps the product transform and the language", true, "/qn", "", kLanguage, "C:\\pkg\\main.msi",
         "/qn /I \"C:\\pkg\\main.msi\" TRANSFORMS=\"" + std::string(kTransform) + ";" + kLanguage + q},
        // The product stream is the product itself: it still goes last, as before.
        {"a tail's own TRANSFORMS drops the language only", true, "/qn TRANSFORMS=mine.mst", "", kLanguage,
         "C:\\pkg\\main.msi", "/qn TRANSFORMS=mine.mst /I \"C:\\pkg\\main.msi\" TRANSFORMS=\"" + std::string(kTransform) + q},
        {"side configuration default", false, "", "/qn", "", "", "/qn /I " + package},
        {"tail is expanded", true, "SRC=%VexaSourceDir%", "", "", "", "SRC=C:\\Setup /I " + package},
    };
    // The rows share one state. compose() writes the tail, the paths and the settings anew for
    // every row, empty ones too, so nothing of the row before is left in them.
    for (const auto& c : cases) {
        // The name is stored in lower case while the tail writes %VexaSourceDir%, so the last row
        // also needs a lookup that ignores case.
        os.environment["vexasourcedir"] = "C:\\Setup";
        compose(c);
        EXPECT_EQ(state.handoff.installerCommandLine.c_str(), c.expected) << c.name;
        EXPECT_FALSE(state.handoff.commandLineTooLong) << c.name;
    }
}

// The log names the TRANSFORMS that msiexec gets: the last one given, as
// msiexec takes a property given twice.
TEST_F(CommandLine, TheLogNamesTheTransformsMsiexecGets) {
    // The member "expected" stays empty in these rows, since the log line is compared here and not
    // the command line.
    const struct {
        CommandLineCase compose;
        std::string line;
    } rows[] = {
        {{"the language's", true, "PROP=1", "", kTransform, "", ""}, std::string("TRANSFORMS for msiexec: ") + kTransform},
        {{"the caller's", true, "TRANSFORMS=mine.mst /qn", "", kTransform, "", ""}, "TRANSFORMS for msiexec: mine.mst"},
        {{"the product's and the language's", true, "", "", kLanguage, "C:\\pkg\\main.msi", ""},
         std::string("TRANSFORMS for msiexec: ") + kTransform + ";" + kLanguage},
        {{"none", true, "", "", "", "", ""}, "TRANSFORMS for msiexec: none"},
    };
    for (const auto& row : rows) {
        // The search below takes whatever file ends in .log, so the log of the row before has to
        // go first.
        os.files.clear();
        compose(row.compose);   // configures the run, so the log can open
        openRunLog(state.log, state.run, {"C:\\Setup\\setup.exe", nullptr, row.compose.tail});
        // compose() has already built this line, but before the log was open. The second pass runs
        // with the log open.
        composeInstallerCommandLine(state.handoff);
        closeRunLog(state.log, state.run, 0, state.handoff.end());
        std::string log;
        for (const auto& [path, bytes] : os.files)
            if (path.ends_with(".log")) log = std::string(bytes.begin(), bytes.end());
        // The line end is part of the search. Without it, a log naming the product's transform and
        // the language's would also satisfy a row that expects the first alone.
        EXPECT_NE(log.find(row.line + "\r\n"), std::string::npos) << row.compose.name << "\n" << log;
    }
}

// The composed line ends with the package. VEXA_SETUP_EXE_PATH is added by the launch, which is
// why no case of the composition test above has it.
TEST_F(CommandLine, LaunchRunsMsiexecFromTheSystemFolderWithTheLauncherPath) {
    compose({"plain", true, "", "", "", "", ""});
    launchInstaller(state.handoff);
    // An ASSERT, because the lines below index the first start and would read past an empty list.
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].program, "C:\\windows\\system32\\msiexec.exe");
    EXPECT_EQ(os.started[0].parameters,
              std::string("/I \"") + kPackage + "\" VEXA_SETUP_EXE_PATH=\"C:\\Setup\\setup.exe\"");
    EXPECT_EQ(os.started[0].workingFolder, "");   // payload mode: our own current folder
}

// The composed line is empty here. An msiexec without arguments is not started, and the run still
// ends as a normal one.
TEST_F(CommandLine, VerbatimFormAloneRunsNothing) {
    compose({"verbatim alone", true, "/*", "", "", "", ""});
    launchInstaller(state.handoff);
    EXPECT_TRUE(os.started.empty());
    EXPECT_EQ(state.run.exitCode, kExitNormal);
}

// Without the key, or with 0, a failing msiexec such as 1603 still ends in kExitNormal. With 1,
// its code becomes the launcher's own, 3010 included.
TEST_F(CommandLine, MsiexecsExitCodeIsPassedOnOnlyWhenConfigured) {
    struct Row {
        const char* ini;
        uint32_t msiexec;
        int expected;
    } rows[] = {{"", 1603, kExitNormal},
                {"InstallerExitCode=1\n", 1603, 1603},
                {"InstallerExitCode=1\n", 3010, 3010},
                {"InstallerExitCode=1\n", 0, kExitNormal},
                {"InstallerExitCode=0\n", 1602, kExitNormal}};
    for (const Row& row : rows) {
        os.started.clear();
        // The launch writes the exit code into the run, so the 1603 of one row would otherwise
        // still stand in the next.
        state.run.exitCode = kExitNormal;
        compose({"side", false, "", "", "", "", ""});
        // This replaces the side file that compose() has just written, so the line has to be
        // composed again from the new settings.
        useSideFile(std::string("[VexaInstaller]\nProductCode={A}\nProductVersion=1\n") + row.ini);
        composeInstallerCommandLine(state.handoff);
        os.exitCodes.push_back(row.msiexec);
        launchInstaller(state.handoff);
        EXPECT_EQ(os.started.size(), 1u) << row.ini;
        EXPECT_EQ(state.run.exitCode, row.expected) << row.ini << row.msiexec;
    }
}

TEST_F(CommandLine, MsiexecThatCannotStartIsShownAndEndsWithExit1) {
    // The block holds the font name and then the product name, each ended by a NUL; the second
    // gives the box its caption. The count is 14 for the font, 13 for the product and 1 for the
    // literal's own terminator, 28 in all.
    std::memcpy(block().fontBlock, "MS Sans Serif\0Demo Product\0", 28);
    compose({"plain", true, "", "", "", "", ""});
    os.startFails = true;
    os.startFailureText = "Access is denied.";
    launchInstaller(state.handoff);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_NE(os.boxes[0].text.find("C:\\windows\\system32\\msiexec.exe"), std::string::npos);
    EXPECT_NE(os.boxes[0].text.find("Access is denied."), std::string::npos);
    EXPECT_EQ(os.boxes[0].caption, "Demo Product");
    EXPECT_EQ(state.run.exitCode, kExitFailed);
    // The exit code alone does not tell this case from other failures; this flag does.
    EXPECT_TRUE(state.run.programNotStarted);
}

// With no system folder, msiexec is not tried under its bare name, which Windows would look up
// along its search path. The box still names the program.
TEST_F(CommandLine, UnknownSystemFolderRunsNothing) {
    os.systemFolderPath = "";
    compose({"plain", true, "", "", "", "", ""});
    launchInstaller(state.handoff);
    EXPECT_TRUE(os.started.empty());
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_NE(os.boxes[0].text.find("msiexec.exe"), std::string::npos);
    EXPECT_EQ(state.run.exitCode, kExitFailed);
}

// The program comes from the registry value instead of the system folder: "D:" gives
// "D:\MSIEXEC.EXE", with the backslash put in between. The run also moves its current folder
// there.
TEST_F(CommandLine, PostponedRestartRunsFromTheInstallerLocation) {
    compose({"plain", true, "", "", "", "", ""});
    state.run.rebootPending = true;
    state.run.delayReboot = 1;
    os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer",
                   "InstallerLocation", "D:");
    launchInstaller(state.handoff);
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].program, "D:\\MSIEXEC.EXE");
    EXPECT_EQ(os.currentFolder, "D:");
    EXPECT_TRUE(os.started[0].parameters.ends_with(" VEXADELAYEDREBOOT=1"));
}

// The counterpart of payload mode, where the working folder stays empty: here it is the launcher's
// folder.
TEST_F(CommandLine, SideConfigurationRunsInTheLauncherFolder) {
    compose({"side", false, "", "", "", "", ""});
    launchInstaller(state.handoff);
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_EQ(os.started[0].workingFolder, "C:\\Setup");
}

// Whatever fits Windows' own limit reaches msiexec whole; beyond it nothing
// runs, and the box says why.
TEST_F(CommandLine, LongCommandLinesReachMsiexecWholeOrNotAtAll) {
    // "/qn PROP=" has 9 characters, so this tail has 32,009. The quoted package with its /I adds
    // 72 and the launcher path 41, which stays below Windows' 32,767 even with the program's path
    // in front.
    const std::string property = "/qn PROP=" + std::string(32000, 'x');
    // The row of 32,620 is the close one. Its tail of 32,629 grows to 32,701 with the package and
    // to 32,742 with the launcher path; the 31 characters of msiexec's path and a blank then pass
    // 32,767. The row of 32,700 is past it with the package alone, at 32,781.
    struct Row {
        const char* name;
        std::string tail;
        std::string variable;   // %big%
        bool runs;
    } rows[] = {
        {"a tail of 32,009 characters", property, "", true},
        {"an expansion of 32,000 characters", "/qn PROP=%big%", std::string(32000, 'y'), true},
        {"an expansion beyond the buffer", "/qn PROP=%big%", std::string(40000, 'y'), false},
        {"a verbatim expansion beyond the buffer", "/* /i x.msi PROP=%big%", std::string(40000, 'y'), false},
        {"a tail that fits, composed beyond the limit", "/qn PROP=" + std::string(32620, 'x'), "", false},
        {"a tail that fits, composed beyond the buffer", "/qn PROP=" + std::string(32700, 'x'), "", false},
    };
    state.handoff.packagePath.set(kPackage);
    for (const Row& row : rows) {
        os.started.clear();
        os.boxes.clear();
        state.run.exitCode = kExitNormal;
        // Set back by hand, so that a refused row cannot make the next one look too long.
        state.handoff.commandLineTooLong = false;
        os.environment["big"] = row.variable;
        state.startUp.commandTail.set(row.tail.c_str());
        composeInstallerCommandLine(state.handoff);
        launchInstaller(state.handoff);
        EXPECT_EQ(os.started.size(), row.runs ? 1u : 0u) << row.name;
        if (row.runs) {
            // The row without a variable that runs is the one built from "property". Another such
            // row with a different tail would need its own expected text here.
            std::string expected = row.variable.empty() ? property : "/qn PROP=" + row.variable;
            // Finding the package's /I right behind the full argument shows that nothing was cut
            // from it.
            EXPECT_TRUE(os.started[0].parameters.starts_with(expected + " /I \"")) << row.name;
            EXPECT_EQ(state.run.exitCode, kExitNormal) << row.name;
            continue;
        }
        ASSERT_EQ(os.boxes.size(), 1u) << row.name;
        EXPECT_NE(os.boxes[0].text.find("too long"), std::string::npos) << row.name;
        EXPECT_EQ(state.run.exitCode, kExitFailed) << row.name;
    }
}

}  // namespace
}  // namespace vexa::test
