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
    const char* password;  // null: none given
};

constexpr DeploymentMode kAttended = DeploymentMode::Attended;
constexpr DeploymentMode kQuiet = DeploymentMode::Quiet;
constexpr DeploymentMode kPassive = DeploymentMode::Passive;

TEST(DeploymentSwitches, TakesOnlyTheLaunchersOwnWords) {
    const SwitchCase cases[] = {
        {"/quiet", "", kQuiet, false, false, "", nullptr},
        {"/QUIET /NoRestart", "", kQuiet, true, false, "", nullptr},
        {"/passive /qb", "/qb", kPassive, false, false, "", nullptr},
        {"/passive /quiet", "", kQuiet, false, false, "", nullptr},     // the quieter wins
        {"/quiet /passive", "", kQuiet, false, false, "", nullptr},
        {"/qn /quiet TARGETDIR=D:\\Apps", "/qn TARGETDIR=D:\\Apps", kQuiet, false, false, "", nullptr},
        {"A=1   /norestart   B=2", "A=1   B=2", kAttended, true, false, "", nullptr},
        // the three forms of a value, and quotes around one with blanks
        {"/log C:\\logs\\setup.log /qn", "/qn", kAttended, false, false, "C:\\logs\\setup.log", nullptr},
        {"/log:C:\\setup.log", "", kAttended, false, false, "C:\\setup.log", nullptr},
        {"/LOG=C:\\setup.log", "", kAttended, false, false, "C:\\setup.log", nullptr},
        {"/log \"C:\\My Logs\\setup.log\" /quiet", "", kQuiet, false, false, "C:\\My Logs\\setup.log", nullptr},
        {"/log:\"C:\\My Logs\\a.log\"", "", kAttended, false, false, "C:\\My Logs\\a.log", nullptr},
        {"/password=Open Sesame", "", kAttended, false, false, "", "Open"},   // unquoted: up to the blank
        {"/password:\"Open Sesame\" /quiet", "", kQuiet, false, false, "", "Open Sesame"},
        {"/Password=", "", kAttended, false, false, "", ""},
        {"/?", "", kAttended, false, true, "", nullptr},
        {"/help /qn", "/qn", kAttended, false, true, "", nullptr},
        // inside quotes, inside a property value, or longer words: msiexec's
        {"PROP=\"a /quiet b\"", "PROP=\"a /quiet b\"", kAttended, false, false, "", nullptr},
        {"DIR=/quiet", "DIR=/quiet", kAttended, false, false, "", nullptr},
        {"/quieter /passives /l*v x.log", "/quieter /passives /l*v x.log", kAttended, false, false, "", nullptr},
        {"/qn", "/qn", kAttended, false, false, "", nullptr},
        {"/quiet:1", "/quiet:1", kAttended, false, false, "", nullptr},     // ":" only after a value switch
        // what is left must still be a tail: a bare word is dropped
        {"/quiet readme", "", kQuiet, false, false, "", nullptr},
        {"", "", kAttended, false, false, "", nullptr},
    };
    for (const SwitchCase& c : cases) {
        char tail[256];
        std::strcpy(tail, c.tail);
        DeploymentSwitches switches;
        TakeDeploymentSwitches(tail, switches);
        SCOPED_TRACE(c.tail);
        EXPECT_STREQ(tail, c.rest);
        EXPECT_EQ(switches.mode, c.mode);
        EXPECT_EQ(switches.noRestart, c.noRestart);
        EXPECT_EQ(switches.help, c.help);
        EXPECT_STREQ(switches.logPath.c_str(), c.logPath);
        EXPECT_EQ(switches.hasPassword, c.password != nullptr);
        EXPECT_EQ(switches.given, c.mode != kAttended || c.noRestart || c.help || c.logPath[0] || c.password);
        if (c.password) EXPECT_STREQ(switches.password, c.password);
    }
}

TEST(DeploymentSwitches, ALogPathThatDoesNotFitIsDropped) {
    std::string tail = "/log C:\\" + std::string(300, 'a') + " /quiet";
    DeploymentSwitches switches;
    TakeDeploymentSwitches(tail.data(), switches);
    EXPECT_TRUE(switches.given);
    EXPECT_TRUE(switches.logPath.empty());
    EXPECT_EQ(switches.mode, kQuiet);
}

}  // namespace
}  // namespace vexa
