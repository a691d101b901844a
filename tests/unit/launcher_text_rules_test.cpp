// Text rules of start-up and the side configuration: the command-line tail,
// the quiet switch, the decimal parser, the side file name, the version keys.

#include <gtest/gtest.h>

#include "fake_os/fake_os.h"
#include "format/number_text.h"
#include "launcher/launch_sequence.h"
#include "launcher/startup.h"
#include "settings/deployment_switches.h"
#include "settings/quiet_switch.h"
#include "settings/side_file_settings.h"

namespace vexa {
namespace {

// Each row gives a whole command line and the part of it that must be passed on; an empty tail
// means nothing is passed on.
struct TailCase {
    const char* commandLine;
    const char* tail;
};

// The start-up's whole rule: the tail behind the program name, then what
// is left of it when the launcher's own switches are taken out.
TEST(CommandTail, TakesOnlySwitchesAndAssignments) {
    const TailCase cases[] = {
        {"\"D:\\My Setup\\setup.exe\" /qn", "/qn"},
        {"setup.exe TARGETDIR=D:\\Apps", "TARGETDIR=D:\\Apps"},
        {"setup.exe readme", ""},
        {"setup.exe   /qb", "/qb"},
        {"\"D:\\Setup\\setup.exe\"/qn", "/qn"},
        {"setup.exe\t/q", ""},                 // a tab does not end the program name
        {"\"unterminated /qn", ""},            // the quoted name runs to the end
        {"setup.exe", ""},
        {"", ""},
        {"setup.exe a b=c", "a b=c"},
        {"setup.exe readme /quiet", ""},       // the switch is taken, the bare word dropped
    };
    for (const auto& c : cases) {
        char tail[64];
        EXPECT_TRUE(findCommandTail(c.commandLine, tail, sizeof tail));
        DeploymentSwitches switches;
        takeDeploymentSwitches(tail, switches);
        EXPECT_STREQ(tail, c.tail) << "command line: " << c.commandLine;
    }
}

TEST(CommandTail, DropsATailThatDoesNotFit) {
    char tail[8];
    EXPECT_FALSE(findCommandTail("setup.exe /qn PROPERTY=long", tail, sizeof tail));
    EXPECT_STREQ(tail, "");
}

TEST(LauncherPath, SplitsAtTheLastBackslash) {
    struct Row {
        const char* path;
        const char* sourceDir;
        const char* folder;
    };
    // 0x83 0x5C is one Japanese character (code page 932) whose trail byte is a backslash.
    const Row rows[] = {
        {"D:\\setup.exe", "D:", "D:\\"},
        {"D:\\Setup\\setup.exe", "D:\\Setup", "D:\\Setup\\"},
        {"setup.exe", "", ""},
        {"D:\\\x83\\\\setup.exe", "D:\\\x83\\", "D:\\\x83\\\\"},
        {"D:\\Setup\\\x83\\.exe", "D:\\Setup", "D:\\Setup\\"},
    };
    test::FakeOs os;
    os.leadBytes = {0x83};
    for (const Row& row : rows) {
        char sourceDir[64], folder[64];
        splitLauncherPath(os, row.path, sourceDir, sizeof sourceDir, folder, sizeof folder);
        EXPECT_STREQ(sourceDir, row.sourceDir) << row.path;
        EXPECT_STREQ(folder, row.folder) << row.path;
    }
}

struct QuietCase {
    const char* text;
    bool quiet;
};

TEST(QuietSwitch, FollowsMsiexecUiLevels) {
    const QuietCase cases[] = {
        {"/q", true},      {"/Q", true},      {"/qn", true},     {"/QN", true},
        {"/q1", true},     {"/q+", true},     {"/qb", false},    {"/qr", false},
        {"/quiet", false}, {"PATH=x/q", true}, {"\"/q\"", false}, {"\"a\"\"/q\" x", false},
        {"/i \"/q\" /qn", true}, {"/q\xE4", true}, {"", false},  {"/qN ", true},
        {"\"unterminated /q", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasQuietSwitch(c.text), c.quiet) << "text: " << c.text;
}

TEST(parseDecimal, ReadsLeadingDigits) {
    struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"  -12abc", -12}, {"+5", 0}, {"\t42", 42}, {"", 0}, {"abc", 0},
        {"1036x", 1036},   {"x1036", 0}, {"-", 0}, {"4294967296", 0},   // wraps, no overflow trap
        {"2147483648", INT32_MIN}, {"7\xB5", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << "text: " << c.text;
    EXPECT_EQ(parseDecimal(nullptr), 0);
}

TEST(SideConfigurationFile, IsNamedAfterTheLastDot) {
    char ini[64];
    ASSERT_TRUE(sideConfigurationPath("D:\\Setup\\setup.exe", ini, sizeof ini));
    EXPECT_STREQ(ini, "D:\\Setup\\setup.ini");
    ASSERT_TRUE(sideConfigurationPath("D:\\v1.2\\setup", ini, sizeof ini));
    EXPECT_STREQ(ini, "D:\\v1.ini");
    EXPECT_FALSE(sideConfigurationPath("D:\\Setup\\setup", ini, sizeof ini));
    EXPECT_FALSE(sideConfigurationPath("D:\\a.exe", ini, 6));
}

TEST(RequiredVersion, PacksFourNumbersIntoTwoWords) {
    RequiredVersion v = parseRequiredVersion("1.10.1029.1");
    EXPECT_EQ(v.ms, 0x0001000Au);
    EXPECT_EQ(v.ls, 0x04050001u);
    v = parseRequiredVersion("2.0");
    EXPECT_EQ(v.ms, 0x00020000u);
    EXPECT_EQ(v.ls, 0u);
    v = parseRequiredVersion("");
    EXPECT_EQ(v.ms, 0u);
    EXPECT_EQ(v.ls, 0u);
}

}  // namespace
}  // namespace vexa
