// The launcher's deployment switches: which words of the tail are ours, what
// they record, and what is left for msiexec.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/deployment_switches.h"

namespace vexa {
namespace {

struct SwitchCase {
    const char* tail;
    const char* rest;      // what msiexec still gets
    DeploymentMode mode;
    bool noRestart;
    bool help;
    const char* logPath;
    const char* password;  // null: none taken
};

constexpr DeploymentMode kAttended = DeploymentMode::Attended;
constexpr DeploymentMode kQuiet = DeploymentMode::Quiet;
constexpr DeploymentMode kPassive = DeploymentMode::Passive;

DeploymentSwitches Take(const char* text, std::string& rest) {
    rest = text;
    rest.push_back('\0');
    DeploymentSwitches switches;
    takeDeploymentSwitches(rest.data(), switches);
    rest.resize(std::strlen(rest.c_str()));
    return switches;
}

TEST(DeploymentSwitches, TakesOnlyTheLaunchersOwnWords) {
    const SwitchCase cases[] = {
        {"/quiet", "", kQuiet, false, false, "", nullptr},
        {"/QUIET /NoRestart", "", kQuiet, true, false, "", nullptr},
        {"/passive /qb", "/qb", kPassive, false, false, "", nullptr},
        {"/passive /quiet", "", kQuiet, false, false, "", nullptr},     // the quieter wins
        {"/quiet /passive", "", kQuiet, false, false, "", nullptr},
        {"/qn /quiet TARGETDIR=D:\\Apps", "/qn TARGETDIR=D:\\Apps", kQuiet, false, false, "", nullptr},
        {"A=1   /norestart   B=2", "A=1   B=2", kAttended, true, false, "", nullptr},
        {"A=1\t/norestart\tB=2", "A=1\tB=2", kAttended, true, false, "", nullptr},   // a tab separates words
        // the three forms of a value, and quotes around one with blanks
        {"/log C:\\logs\\setup.log /qr", "/qr", kAttended, false, false, "C:\\logs\\setup.log", nullptr},
        {"/log:C:\\setup.log", "", kAttended, false, false, "C:\\setup.log", nullptr},
        {"/LOG=C:\\setup.log", "", kAttended, false, false, "C:\\setup.log", nullptr},
        {"/log \"C:\\My Logs\\setup.log\" /quiet", "", kQuiet, false, false, "C:\\My Logs\\setup.log", nullptr},
        {"/log:\"C:\\My Logs\\a.log\"", "", kAttended, false, false, "C:\\My Logs\\a.log", nullptr},
        {"/password=Open Sesame", "", kAttended, false, false, "", "Open"},   // unquoted: up to the blank
        {"/password:\"Open Sesame\" /quiet", "", kQuiet, false, false, "", "Open Sesame"},
        {"/Password=", "", kAttended, false, false, "", ""},
        {"/?", "", kAttended, false, true, "", nullptr},
        {"/help /qr", "/qr", kAttended, false, true, "", nullptr},
        // a whole argument in quotes, as Windows' argument builders write one with a blank
        {"\"/log=C:\\my logs\\x.log\" /quiet", "", kQuiet, false, false, "C:\\my logs\\x.log", nullptr},
        {"\"/password=a b\" PROP=1", "PROP=1", kAttended, false, false, "", "a b"},
        {"\"/quiet\" \"/password\" \"Open Sesame42\"", "", kQuiet, false, false, "", "Open Sesame42"},
        // a quote inside the password, read as msiexec reads a value
        {"/password=\"pa\"\"ss\" /quiet", "", kQuiet, false, false, "", "pa\"ss"},
        {"/password=abc\"def ghi\" X=1", "X=1", kAttended, false, false, "", "abcdef ghi"},
        {"/password=\"pa\"\"ss /quiet", "", kAttended, false, false, "", nullptr},   // open quote: refused whole
        // a value switch without a value swallows no switch
        {"/password /quiet", "", kQuiet, false, false, "", nullptr},
        {"/log /passive PROP=1", "PROP=1", kPassive, false, false, "", nullptr},
        // inside quotes, inside a property value, or longer words: msiexec's
        {"PROP=\"a /quiet b\"", "PROP=\"a /quiet b\"", kAttended, false, false, "", nullptr},
        {"DIR=/quiet", "DIR=/quiet", kAttended, false, false, "", nullptr},
        {"/quieter /passives /l*v x.log", "/quieter /passives /l*v x.log", kAttended, false, false, "", nullptr},
        {"/quiet:1", "/quiet:1", kAttended, false, false, "", nullptr},     // ":" only after a value switch
        // the switches first, then a rest that is a bare word is dropped
        {"/quiet readme", "", kQuiet, false, false, "", nullptr},
        {"readme /quiet", "", kQuiet, false, false, "", nullptr},
        {"\"\" /quiet", "", kQuiet, false, false, "", nullptr},
        {"readme", "", kAttended, false, false, "", nullptr},
        {"  \t", "", kAttended, false, false, "", nullptr},
        {"", "", kAttended, false, false, "", nullptr},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.tail);
        std::string rest;
        const DeploymentSwitches switches = Take(c.tail, rest);
        EXPECT_EQ(rest, c.rest);
        EXPECT_EQ(switches.mode, c.mode);
        EXPECT_FALSE(switches.modeFromInstallerLevel);
        EXPECT_EQ(switches.noRestart, c.noRestart);
        EXPECT_EQ(switches.help, c.help);
        EXPECT_STREQ(switches.logPath.c_str(), c.logPath);
        EXPECT_EQ(switches.hasPassword, c.password != nullptr);
        if (c.password) EXPECT_STREQ(switches.password, c.password);
    }
}

TEST(DeploymentSwitches, ARefusedValueIsNamedForTheLogAndPassedOnNowhere) {
    const struct {
        const char* tail;
        const char* fault;
    } cases[] = {
        {"/password /quiet", "/password has no value"},
        {"/quiet /password", "/password has no value"},
        {"/log /quiet", "/log has no path"},
        {"/password=\"open secret /quiet", "/password's value has an open quote or is too long"},
        {"/password=ok", nullptr},
    };
    for (const auto& c : cases) {
        std::string rest;
        const DeploymentSwitches switches = Take(c.tail, rest);
        EXPECT_TRUE(switches.given) << c.tail;
        EXPECT_EQ(rest, "") << c.tail;
        if (c.fault)
            EXPECT_STREQ(switches.fault, c.fault) << c.tail;
        else
            EXPECT_EQ(switches.fault, nullptr) << c.tail;
    }
}

// msiexec's own UI level in the tail: no dialog runs as /quiet, basic UI as
// /passive; a reduced or full UI, and a level inside quotes or a value, as
// a person's run.
TEST(DeploymentSwitches, MsiexecsOwnUiLevelSetsTheMode) {
    const struct {
        const char* tail;
        DeploymentMode mode;
    } cases[] = {
        {"/q", kQuiet},           {"/qn", kQuiet},          {"/QN+", kQuiet},
        {"/qn- PROP=1", kQuiet},  {"/qb", kPassive},        {"/qb!-", kPassive},
        {"/qb-! /x", kPassive},   {"/qr", kAttended},       {"/qf", kAttended},
        {"/qb /qn", kQuiet},      {"/qn /qf", kAttended},   // msiexec takes the last level
        {"X=1 \"/qn\"", kAttended},   {"PROP=\"a /qn\"", kAttended}, {"DIR=x/qn", kAttended},
        {"/qnx", kAttended},      {"/q1", kAttended},       {"/* /i a.msi\t/qn", kQuiet},
    };
    for (const auto& c : cases) {
        std::string rest;
        const DeploymentSwitches switches = Take(c.tail, rest);
        EXPECT_EQ(switches.mode, c.mode) << c.tail;
        EXPECT_EQ(switches.modeFromInstallerLevel, c.mode != kAttended) << c.tail;
        EXPECT_FALSE(switches.given) << c.tail;
        EXPECT_EQ(rest, c.tail);
    }
    // The launcher's own switch stays the one that set the mode.
    std::string rest;
    EXPECT_FALSE(Take("/quiet /qb", rest).modeFromInstallerLevel);
}

TEST(DeploymentSwitches, TheTableGivesEverySwitchItsHelpAndLogForm) {
    for (size_t i = 0; i < kDeploymentSwitchCount; ++i) {
        const DeploymentSwitchRow& row = kDeploymentSwitches[i];
        SCOPED_TRACE(row.spelling);
        std::string tail = std::string("/") + row.spelling + (row.takesValue ? "=v" : "");
        std::string rest;
        const DeploymentSwitches switches = Take(tail.c_str(), rest);
        EXPECT_TRUE(switchIsSet(switches, row.action));
        EXPECT_EQ(rest, "");
        EXPECT_EQ(std::string(row.usage).rfind(std::string("/") + row.spelling, 0), 0u);
        EXPECT_NE(row.help[0], '\0');
        EXPECT_EQ(row.logged[0], '/');
    }
}

TEST(DeploymentSwitches, ALogPathThatDoesNotFitIsDropped) {
    std::string tail = "/log C:\\" + std::string(300, 'a') + " /quiet";
    DeploymentSwitches switches;
    takeDeploymentSwitches(tail.data(), switches);
    EXPECT_TRUE(switches.given);
    EXPECT_TRUE(switches.logPath.empty());
    EXPECT_EQ(switches.mode, kQuiet);
}

}  // namespace
}  // namespace vexa
