// The resume registration and the restart against the scripted platform.

#include <gtest/gtest.h>

#include "handoff/resume.h"
#include "prereq_support.h"

namespace vexa {
namespace {

using test::RuntimeFixture;

constexpr char kCode[] = "{12345678-9ABC-DEF0-1234-56789ABCDEF0}";
constexpr char kPacked[] = "87654321CBA90FED21436587A9CBED0F";

struct RestartFixture : RuntimeFixture {
    RestartFixture() {
        block().productCode.set(kCode);
        state.handoff.installerCommandLine.set(
            "/I \"C:\\Program Files\\Common Files\\Vexa Installation Wizard\\product.msi\" "
            "VEXA_SETUP_EXE_PATH=\"C:\\Setup\\setup.exe\"");
    }
    std::string runOnce() const {
        return os.registryText(RegistryRoot::CurrentUser, kRunOnceKey, kResumeValueName);
    }
    bool registered() const { return os.hasRegistryValue(RegistryRoot::CurrentUser, kRunOnceKey, kResumeValueName); }
    void windowsInstallerEntry(uint32_t size) {
        os.registryValueSizes[test::registryPath(RegistryRoot::LocalMachine, kRunOnceEntriesKey) + "\\" +
                              "87654321cba90fed21436587a9cbed0f"] = size;
    }
};

TEST(Restart, RegistersTheWholeCommandWithMsiexecByFullPathAndRestarts) {
    RestartFixture f;
    restartAndResume(f.state.handoff);
    EXPECT_EQ(f.runOnce(),
              "\"C:\\windows\\system32\\msiexec.exe\" /I \"C:\\Program Files\\Common Files\\Vexa Installation "
              "Wizard\\product.msi\" VEXA_SETUP_EXE_PATH=\"C:\\Setup\\setup.exe\"");
    EXPECT_TRUE(f.os.shutdownPrivilegeEnabled);
    EXPECT_EQ(f.os.restartRequests, 1);
    EXPECT_TRUE(f.state.run.rebootStarted);
    EXPECT_TRUE(f.os.started.empty());
    ASSERT_EQ(f.os.registrySizeQueries.size(), 1u);
    EXPECT_NE(f.os.registrySizeQueries[0].find("87654321cba90fed21436587a9cbed0f"), std::string::npos);
}

TEST(Restart, WindowsInstallersOwnResumeEntryWins) {
    struct Row {
        const char* name;
        int32_t entrySize;   // -1: none
        bool registered;
    };
    const Row rows[] = {{"no entry", -1, true}, {"empty entry", 1, true}, {"entry with data", 40, false}};
    for (const Row& row : rows) {
        RestartFixture f;
        if (row.entrySize >= 0) f.windowsInstallerEntry(static_cast<uint32_t>(row.entrySize));
        restartAndResume(f.state.handoff);
        EXPECT_EQ(f.registered(), row.registered) << row.name;
        EXPECT_EQ(f.os.restartRequests, 1) << row.name;
    }
}

TEST(Restart, MalformedProductCodeIsNotLookedUpButTheCommandIsWritten) {
    RestartFixture f;
    f.block().productCode.set("PRODUCT-1");
    restartAndResume(f.state.handoff);
    EXPECT_TRUE(f.os.registrySizeQueries.empty());
    EXPECT_TRUE(f.registered());
    EXPECT_EQ(f.os.restartRequests, 1);
}

TEST(Restart, RefusedRestartOrUnwritableKeyStillEndsNormally) {
    RestartFixture f;
    f.os.restartRefused = true;
    f.os.unopenableKeys = {kRunOnceKey};
    restartAndResume(f.state.handoff);
    EXPECT_FALSE(f.registered());
    EXPECT_EQ(f.os.restartRequests, 1);
    EXPECT_TRUE(f.state.run.rebootStarted);
    EXPECT_EQ(f.state.run.exitCode, 0);
}

TEST(ResumeValue, RemovedFromTheRunKeyOnlyWithAProductCode) {
    for (bool withCode : {true, false}) {
        RestartFixture f;
        if (!withCode) f.block().productCode.clear();
        f.os.setRegistry(RegistryRoot::CurrentUser, kRunKey, kResumeValueName, "old command");
        removeResumeValue(f.state.handoff);
        EXPECT_EQ(f.os.hasRegistryValue(RegistryRoot::CurrentUser, kRunKey, kResumeValueName), !withCode);
    }
}

}  // namespace
}  // namespace vexa
