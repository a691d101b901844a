// Runtime detection and the decision against the scripted platform: the
// installed version, the .NET keys, the environment clean-up, the
// administrator test and the skip of both runtime streams.

#include <gtest/gtest.h>

#include "prereq/dotnet_release.h"
#include "prereq/runtime_detection.h"
#include "prereq_support.h"

namespace vexa {
namespace {

using test::kMsiDll;
using test::RuntimeFixture;

constexpr char kEnvironment[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr char kNdp[] = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322";
constexpr char kDotNet[] = "SOFTWARE\\Microsoft\\.NETFramework";
constexpr char kMscorlib[] = "C:\\windows\\Microsoft.NET\\Framework\\v1.1.4322\\mscorlib.dll";

TEST(RuntimeDetection, ReadsMsiDllFromTheSystemFolder) {
    RuntimeFixture f;
    // The pair holds major.minor and build.revision, one number in each 16-bit half: 0x0001000A,
    // 0x04050000 is 1.10.1029.0.
    f.os.fileVersions[kMsiDll] = {0x0001000A, 0x04050000};
    detectRuntime(f.state.runtime, f.step);
    EXPECT_TRUE(f.step.ntPlatform);
    EXPECT_EQ(f.step.installedVersionMS, 0x0001000Au);
    EXPECT_EQ(f.step.installedVersionLS, 0x04050000u);
    EXPECT_EQ(f.os.librariesLoaded, std::vector<std::string>{"VERSION.DLL"});
    // The system folder's MSI.DLL and no other.
    f.os.fileVersions = {{"C:\\windows\\MSI.DLL", {0x0001000A, 0x04050000}}};
    detectRuntime(f.state.runtime, f.step);
    EXPECT_EQ(f.step.installedVersionMS, 0u);
}

TEST(RuntimeDetection, MissingVersionLibraryOrFunctionReadsAsZero) {
    for (const char* missing : {"library", "VerQueryValueA", "file"}) {
        RuntimeFixture f;
        f.os.ntPlatform = false;
        if (std::string(missing) == "library") f.os.libraries.clear();
        // The library itself still loads; just the lookup of this one function fails.
        if (std::string(missing) == "VerQueryValueA") f.os.libraries["version.dll"].erase("VerQueryValueA");
        if (std::string(missing) == "file") f.os.fileVersions.clear();
        // A leftover value shows whether detection writes zero on failure or merely leaves the
        // field untouched.
        f.step.installedVersionMS = 7;
        detectRuntime(f.state.runtime, f.step);
        EXPECT_FALSE(f.step.ntPlatform);
        EXPECT_EQ(f.step.installedVersionMS, 0u) << missing;
        EXPECT_EQ(f.step.installedVersionLS, 0u) << missing;
    }
}

// One decision: installed and required version, plus the two ways a runtime can be offered.
// ntStream is the size of the embedded stream; ntUrlLength counts the closing NUL, so 1 means an
// empty address and 20 a real one.
struct DecisionRow {
    const char* name;
    uint32_t installedMS, installedLS, requiredMS, requiredLS;
    int32_t ntStream;
    uint32_t ntUrlLength;
    bool runs;
};

TEST(RuntimeDecision, RunsOnlyForAnOlderVersionWithAnOfferedRuntime) {
    // Build decides and revision does not: 1.10.1029.0 satisfies a required 1.10.1029.1, while
    // 1.10.1028.5 is older and runs. An older version without stream or address is skipped,
    // because there is nothing to install.
    const DecisionRow rows[] = {
        {"revision ignored", 0x0001000A, 0x04050000, 0x0001000A, 0x04050001, 10, 1, false},
        {"older build", 0x0001000A, 0x04040005, 0x0001000A, 0x04050001, 10, 1, true},
        {"nothing required", 0, 0, 0, 0, 10, 1, false},
        {"older, not offered", 0, 0, 0x0001000A, 0, 0, 1, false},
        {"older, downloaded", 0, 0, 0x0001000A, 0, 0, 20, true},
    };
    for (const DecisionRow& row : rows) {
        RuntimeFixture f;
        f.os.fileVersions[kMsiDll] = {row.installedMS, row.installedLS};
        f.requireMsi(row.requiredMS, row.requiredLS);
        f.block().streamSizeNT = row.ntStream;
        // Setting the length is enough here: the decision is taken without any address text in the
        // block.
        f.block().lengthTable[kRuntimeNTLength] = static_cast<uint8_t>(row.ntUrlLength);
        detectRuntime(f.state.runtime, f.step);
        EXPECT_EQ(decideRuntimeStep(f.state.runtime, f.step) == RuntimeDecision::Run, row.runs) << row.name;
    }
}

TEST(RuntimeDecision, SkipMovesPastBothStreamsToThePackage) {
    RuntimeFixture f;
    f.payload("nine-x runtime", "nt runtime bytes");
    // The fixture's own MSI.DLL already satisfies 1.0, so the step is skipped although both
    // runtimes are embedded.
    f.requireMsi(0x00010000, 0);
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    // nextBytes() reads on from where the step left the file. A skip that passed over just one of
    // the two streams would return runtime bytes here.
    EXPECT_EQ(f.nextBytes(), "PACKAGE");
    EXPECT_TRUE(f.os.started.empty());
}

TEST(RuntimeDecision, NineXRunsWithoutTheAdministratorTest) {
    RuntimeFixture f;
    f.os.ntPlatform = false;
    // On Windows NT this refusal would end the run with exit code 2. On 9x the runtime must start
    // regardless.
    f.os.serviceManagerOpens = false;
    f.os.fileVersions.clear();
    f.payload("nine-x runtime", "nt runtime bytes");
    f.requireMsi(0x00020000, 0);
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    ASSERT_EQ(f.os.started.size(), 1u);
    EXPECT_EQ(f.os.started[0].parameters, "/q /r:n");
}

TEST(AdministratorCheck, NoRightsEndTheRunWithExitCodeTwoBeforeAnyExtraction) {
    // The message appears in quiet mode too, so a silent run without rights still says why it
    // ended.
    for (bool quiet : {false, true}) {
        RuntimeFixture f;
        f.state.run.quiet = quiet;
        f.os.serviceManagerOpens = false;
        f.os.fileVersions.clear();
        f.payload("nine-x runtime", "nt runtime bytes");
        f.requireMsi(0x00020000, 0);
        EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Stop);
        EXPECT_EQ(f.state.run.exitCode, 2);
        ASSERT_EQ(f.os.boxes.size(), 1u);
        EXPECT_EQ(f.os.boxes[0].text, VEXA_TEXT_ADMIN_ERROR);
        EXPECT_EQ(f.os.boxes[0].caption, "Product");
        EXPECT_EQ(f.os.boxes[0].style, kBoxOk);
        EXPECT_TRUE(f.os.started.empty());
        // No temporary file was made either: the rights are tested before anything is written to
        // disk.
        EXPECT_EQ(f.os.tempFileCounter, 0);
    }
}

TEST(AdministratorCheck, CurrentRuntimeNeedsNoRights) {
    RuntimeFixture f;
    // The rights are missing here as well, but the installed version satisfies 2.0, so the missing
    // rights must not stop the run.
    f.os.serviceManagerOpens = false;
    f.payload("nine-x runtime", "nt runtime bytes");
    f.requireMsi(0x00020000, 0);
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    EXPECT_TRUE(f.os.boxes.empty());
}

// A machine with a newer framework than required. Detection goes from the version's Install value
// to InstallRoot, from there to mscorlib.dll in the version's folder, and compares that file's
// version with the required one. The tests below take away one link at a time.
struct DotNetFixture : RuntimeFixture {
    DotNetFixture() {
        block().dotNetMode = true;
        requireMsi(0x00010001, 0x10E2023D);   // 1.1.4322.573
        os.setRegistry(RegistryRoot::LocalMachine, kNdp, "Install", "1");
        os.setRegistry(RegistryRoot::LocalMachine, kDotNet, "InstallRoot", "C:\\windows\\Microsoft.NET\\Framework");
        os.fileVersions[kMscorlib] = {0x00010001, 0x10E207F0};   // 1.1.4322.2032
    }
};

TEST(DotNetDetection, PresentFrameworkNeedsNoInstallation) {
    DotNetFixture f;
    detectRuntime(f.state.runtime, f.step);
    EXPECT_FALSE(f.step.frameworkMissing);
    // Built from major, minor and build: 0x10E2 is 4322, and the revision 573 is left out. The
    // registry key and the framework's folder carry the same name.
    EXPECT_STREQ(f.step.dotNetVersionText.c_str(), "v1.1.4322");
    EXPECT_EQ(decideRuntimeStep(f.state.runtime, f.step), RuntimeDecision::Skip);
}

TEST(DotNetDetection, FrameworkMustBeInstalledWhenKeyOrBuildIsMissing) {
    {
        DotNetFixture f;
        // mscorlib.dll stays in place, so the file alone does not count as an installed framework.
        f.os.registry.clear();
        detectRuntime(f.state.runtime, f.step);
        EXPECT_TRUE(f.step.frameworkMissing) << "no NDP key";
    }
    {
        DotNetFixture f;
        // One below the required 573. Unlike the test of MSI.DLL, this comparison includes the
        // revision.
        f.os.fileVersions[kMscorlib] = {0x00010001, 0x10E2023C};   // revision 572
        detectRuntime(f.state.runtime, f.step);
        EXPECT_TRUE(f.step.frameworkMissing) << "older revision";
        EXPECT_EQ(decideRuntimeStep(f.state.runtime, f.step), RuntimeDecision::Run);
    }
    {
        DotNetFixture f;
        f.os.fileVersions.clear();
        detectRuntime(f.state.runtime, f.step);
        EXPECT_TRUE(f.step.frameworkMissing) << "no mscorlib.dll";
    }
}

TEST(DotNetDetection, KeyWithoutInstallRootCountsAsPresent) {
    DotNetFixture f;
    // Without InstallRoot the path of mscorlib.dll cannot be formed, so its build cannot be
    // compared and the Install value alone decides.
    f.os.registry.erase(test::registryPath(RegistryRoot::LocalMachine, kDotNet));
    detectRuntime(f.state.runtime, f.step);
    EXPECT_FALSE(f.step.frameworkMissing);
}

TEST(DotNetDetection, VersionOneZeroTestsThePolicyKey) {
    DotNetFixture f;
    f.requireMsi(0x00010000, 0x0E790000);   // 1.0.3705.0
    f.os.registry.clear();
    // Version 1.0 is looked up as a value named after the build, 0x0E79 = 3705, below the policy
    // key. The data "x" is no number, so it is the value's presence that counts.
    f.os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\.NETFramework\\policy\\v1.0", "3705", "x");
    detectRuntime(f.state.runtime, f.step);
    EXPECT_FALSE(f.step.frameworkMissing);
}

TEST(DotNetRelease, EachVersionsLeastReleaseAndBack) {
    const struct {
        RequiredVersion version;   // major.minor, build
        uint32_t least;
    } rows[] = {
        {{0x00040005, 0}, 378389},          {{0x00040005, 0x00010000}, 378675}, {{0x00040005, 0x00020000}, 379893},
        {{0x00040006, 0}, 393295},          {{0x00040006, 0x00020000}, 394802}, {{0x00040007, 0x00020000}, 461808},
        {{0x00040008, 0}, 528040},          {{0x00040008, 0x00010000}, 533320},
        {{0x00040005, 0x00030000}, 393295},   // no 4.5.3: the next version up
        {{0x00040009, 0}, 0xFFFFFFFFu},       // newer than any known
    };
    for (const auto& row : rows) {
        EXPECT_EQ(leastDotNetRelease(row.version), row.least) << std::hex << row.version.ms << " " << row.version.ls;
        // These rows have no way back: 4.5.3 borrows 393295, which reads back as 4.6, and
        // 0xFFFFFFFF belongs to no version.
        if (row.least == 0xFFFFFFFFu || row.version.ls == 0x00030000) continue;
        RequiredVersion back = dotNetVersionOfRelease(row.least);
        EXPECT_EQ(back.ms, row.version.ms);
        EXPECT_EQ(back.ls, row.version.ls);
    }
    EXPECT_EQ(dotNetVersionOfRelease(528049).ms, 0x00040008u) << "a later 4.8 build";
    // One below 378389, the least release of 4.5, so no version matches and the result is zero.
    EXPECT_EQ(dotNetVersionOfRelease(378388).ms, 0u);
    EXPECT_TRUE(readsDotNetRelease({0x00040005, 0}));
    EXPECT_FALSE(readsDotNetRelease({0x00040000, 0x76DF0000}));   // 4.0.30319 keeps its key
}

// 4.8 asked: no key "v4.8.0" is looked for; Release decides.
TEST(DotNetDetection, FourFiveAndLaterAreFoundByRelease) {
    // type is the registry type: 4 is a DWORD, 1 a string. The last row stores the same four bytes
    // as the first, but a string does not count as a Release number.
    const struct {
        const char* name;
        bool present;
        uint32_t type;
        uint32_t release;
        bool missing;
    } rows[] = {
        {"4.8 installed", true, 4, 528040, false},
        {"4.8.1 installed", true, 4, 533320, false},
        {"4.7.2 installed", true, 4, 461808, true},
        {"no Release", false, 4, 0, true},
        {"Release as text", true, 1, 528040, true},
    };
    for (const auto& row : rows) {
        DotNetFixture f;
        // Drops the 1.1 keys of the fixture, so Release is the one value left that can prove the
        // framework present.
        f.os.registry.clear();
        f.requireMsi(0x00040008, 0);
        if (row.present)
            f.os.setTypedValue(RegistryRoot::LocalMachine, kDotNetFullKey, "Release", row.type,
                               std::string(reinterpret_cast<const char*>(&row.release), 4));
        // Compared with 528040, the least release of 4.8: 533320 is higher and satisfies it, while
        // 461808 is lower and counts as missing.
        detectRuntime(f.state.runtime, f.step);
        EXPECT_EQ(f.step.frameworkMissing, row.missing) << row.name;
        EXPECT_EQ(decideRuntimeStep(f.state.runtime, f.step),
                  row.missing ? RuntimeDecision::Run : RuntimeDecision::Skip) << row.name;
    }
}

TEST(EnvironmentCleanup, EveryEmptyExpandableValueBecomesAnEmptyString) {
    RuntimeFixture f;
    // Type 2 is an expandable string, type 1 a plain one. The explicit length keeps the NUL in the
    // data: six characters and the NUL make the 7 bytes checked below.
    f.os.setTypedValue(RegistryRoot::LocalMachine, kEnvironment, "Path", 2, std::string("C:\\bin\0", 7));
    f.os.setTypedValue(RegistryRoot::LocalMachine, kEnvironment, "EmptyOne", 2, std::string("\0", 1));
    f.os.setTypedValue(RegistryRoot::LocalMachine, kEnvironment, "Plain", 1, "");
    // Emptiness has two forms, a lone NUL as in EmptyOne and no data at all as here. Both must end
    // as a plain string of one NUL.
    f.os.setTypedValue(RegistryRoot::LocalMachine, kEnvironment, "EmptyTwo", 2, "");
    // Set by hand because detectRuntime, which normally fills step, is not called in this test.
    f.step.ntPlatform = true;
    cleanEmptyEnvironmentValues(f.state.runtime, f.step);
    for (const char* name : {"EmptyOne", "EmptyTwo"}) {
        auto* value = f.os.typedValue(RegistryRoot::LocalMachine, kEnvironment, name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_EQ(value->type, 1u) << name;
        EXPECT_EQ(value->data, std::vector<uint8_t>{0}) << name;
    }
    auto* path = f.os.typedValue(RegistryRoot::LocalMachine, kEnvironment, "Path");
    EXPECT_EQ(path->type, 2u);
    EXPECT_EQ(path->data.size(), 7u);
    // Two openings lead to a change, and the third finds no further empty value and ends the loop:
    // 2 + 1 = 3.
    EXPECT_EQ(f.os.typedKeyOpens, 3);   // reopened after each change
}

TEST(EnvironmentCleanup, StopsAtTheFirstFailureAndSkipsNineX) {
    // typeLeft is the type found afterwards. 2 means the value was left as it was, 0 that it is
    // gone.
    struct Row {
        const char* name;
        bool nt, unopenable, deletionFails, creationFails;
        uint32_t typeLeft;
    };
    const Row rows[] = {
        {"key cannot be opened", true, true, false, false, 2},
        {"deletion fails", true, false, true, false, 2},
        {"creation fails", true, false, false, true, 0},   // deleted, not recreated
        {"Windows 9x", false, false, false, false, 2},
    };
    for (const Row& row : rows) {
        RuntimeFixture f;
        f.os.setTypedValue(RegistryRoot::LocalMachine, kEnvironment, "Empty", 2, "");
        if (row.unopenable) f.os.unopenableKeys.push_back(kEnvironment);
        f.os.valueDeletionFails = row.deletionFails;
        f.os.valueCreationFails = row.creationFails;
        f.step.ntPlatform = row.nt;
        cleanEmptyEnvironmentValues(f.state.runtime, f.step);
        auto* value = f.os.typedValue(RegistryRoot::LocalMachine, kEnvironment, "Empty");
        EXPECT_EQ(value ? value->type : 0u, row.typeLeft) << row.name;
        // After a failure the key must not be opened again: a value that cannot be changed would
        // be found anew each time and the loop would not end.
        EXPECT_LE(f.os.typedKeyOpens, 1) << row.name;
    }
}

}  // namespace
}  // namespace vexa
