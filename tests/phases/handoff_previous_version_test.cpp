// Removing an installed other version against the scripted platform.

#include <gtest/gtest.h>

#include "prereq_support.h"

namespace vexa {
namespace {

using test::RuntimeFixture;

constexpr char kCode[] = "{12345678-9ABC-DEF0-1234-56789ABCDEF0}";

struct PreviousFixture : RuntimeFixture {
    PreviousFixture() {
        os.provideMsiLibrary();
        block().productCode.set(kCode);
        block().productVersion.set("3.2.0.4");
    }
};

TEST(PreviousVersion, SameOrNoVersionAsksNothing) {
    for (const char* installed : std::initializer_list<const char*>{"3.2.0.4", "", nullptr}) {
        PreviousFixture f;
        if (installed) f.os.installedProducts[kCode] = installed;
        EXPECT_EQ(removePreviousVersion(f.state.handoff), Next::Continue);
        EXPECT_TRUE(f.os.boxes.empty());
        EXPECT_TRUE(f.os.productsConfigured.empty());
    }
}

// As Windows Installer orders versions: major, minor and build as numbers,
// a fourth field ignored, a missing field 0.
TEST(PreviousVersion, VersionsCompareAsWindowsInstallerDoes) {
    struct Row {
        const char* first;
        const char* second;
        int order;
    } rows[] = {
        {"1.0", "2.0", -1},         {"2.0", "1.0", 1},         {"1.10", "1.9", 1},
        {"1.9.100", "1.10.1", -1},  {"10.0", "9.9.9", 1},      {"1.0.0", "1.0", 0},
        {"1", "1.0.0", 0},          {"1.2.3.4", "1.2.3.9", 0}, {"1.2.3", "1.2.4", -1},
        {"3.2.0.4 ", "3.2.0.4", 0}, {"", "0.0.0", 0},          {"abc", "0", 0},
        {"2.0beta", "2.0", 0},      {"1.0.65535", "1.0.65534", 1},
        {"4294967296.0", "1.0", 1},   // a field of ten digits stays a big number, never wraps to a small one
    };
    for (const Row& row : rows) {
        const int order = compareProductVersions(row.first, row.second);
        EXPECT_EQ((order > 0) - (order < 0), row.order) << row.first << " vs " << row.second;
    }
}

TEST(PreviousVersion, OtherVersionAsksWithBothVersionsAndNoAsDefault) {
    const struct {
        const char* installed;
        const char* order;   // what the question adds about the two versions
    } rows[] = {{"2.0.0.5", "\r\n\r\nThe installed version is older than the one this setup installs."},
                {"3.2.0.4 ", ""},
                {"3.2.0.4A", ""},
                {"10.0", "\r\n\r\nThe installed version is newer than the one this setup installs."}};
    for (const auto& row : rows) {
        const char* installed = row.installed;
        PreviousFixture f;
        f.os.installedProducts[kCode] = installed;
        EXPECT_EQ(removePreviousVersion(f.state.handoff), Next::Stop) << installed;
        EXPECT_EQ(f.state.run.exitCode, 1);
        ASSERT_EQ(f.os.boxes.size(), 1u);
        EXPECT_EQ(f.os.boxes[0].text, std::string("Product Version ") + installed +
                                          " is already installed. You must uninstall the existing version before "
                                          "installing Product Version 3.2.0.4.\r\n\r\nDo you want to uninstall the "
                                          "existing version of Product?" + row.order);
        EXPECT_EQ(f.os.boxes[0].caption, "Product");
        EXPECT_EQ(f.os.boxes[0].style, kBoxYesNo | kBoxDefaultSecond);
        EXPECT_TRUE(f.os.productsConfigured.empty());
    }
}

TEST(PreviousVersion, YesRemovesAndAsksAgainUntilGone) {
    PreviousFixture f;
    f.os.installedProducts[kCode] = "2.0.0.5";
    f.os.boxAnswers = {kAnswerYes};
    EXPECT_EQ(removePreviousVersion(f.state.handoff), Next::Continue);
    EXPECT_EQ(f.os.productsConfigured, std::vector<std::string>{std::string(kCode) + " 0 2"});
    EXPECT_EQ(f.os.sleeps, std::vector<uint32_t>{500});
    EXPECT_EQ(f.os.boxes.size(), 1u);
}

TEST(PreviousVersion, FailedRemovalAsksAgain) {
    PreviousFixture f;
    f.os.installedProducts[kCode] = "2.0.0.5";
    f.os.removalFails = true;
    f.os.boxAnswers = {kAnswerYes, kAnswerNo};
    EXPECT_EQ(removePreviousVersion(f.state.handoff), Next::Stop);
    EXPECT_EQ(f.os.boxes.size(), 2u);
    EXPECT_EQ(f.os.productsConfigured.size(), 1u);
}

TEST(PreviousVersion, MissingConfigureFunctionRemovesNothing) {
    PreviousFixture f;
    f.os.provideMsiLibrary(false);
    f.os.installedProducts[kCode] = "2.0.0.5";
    f.os.boxAnswers = {kAnswerYes, kAnswerYes, kAnswerNo};
    EXPECT_EQ(removePreviousVersion(f.state.handoff), Next::Stop);
    EXPECT_EQ(f.os.boxes.size(), 3u);
    EXPECT_TRUE(f.os.sleeps.empty());
}

TEST(PreviousVersion, SkippedWithoutLibraryCodeVersionOrSwitch) {
    struct Row {
        const char* name;
        bool library, code, version, removePrevious;
    };
    const Row rows[] = {{"no MSI.DLL", false, true, true, true},
                        {"no product code", true, false, true, true},
                        {"no product version", true, true, false, true},
                        {"Remove Previous off", true, true, true, false}};
    for (const Row& row : rows) {
        PreviousFixture f;
        if (!row.library) f.os.libraries.erase("msi.dll");
        if (!row.code) f.block().productCode.clear();
        if (!row.version) f.block().productVersion.clear();
        // A payload always offers the removal; only a side file can turn it off.
        if (!row.removePrevious)
            f.sideFile(std::string("[VexaInstaller]\nProductCode=") + kCode + "\nProductVersion=3.2.0.4\nRemove Previous=0\n");
        f.os.installedProducts[kCode] = "2.0.0.5";
        EXPECT_EQ(removePreviousVersion(f.state.handoff), Next::Continue) << row.name;
        EXPECT_TRUE(f.os.boxes.empty()) << row.name;
    }
}

TEST(PreviousVersion, ConfiguredTextIsNeverAPrintfFormat) {
    PreviousFixture f;
    f.sideFile(std::string("[VexaInstaller]\nProductName=Side Product\nExistError=%s %n%x%d has %s; want %s? %s %s %s\n") +
               "ProductCode=" + kCode + "\nProductVersion=2.0\nRemove Previous=1\n");
    f.os.installedProducts[kCode] = "1.0";
    removePreviousVersion(f.state.handoff);
    ASSERT_EQ(f.os.boxes.size(), 1u);
    EXPECT_EQ(f.os.boxes[0].text, "Side Product %n%x%d has 1.0; want Side Product? 2.0 Side Product %s"
                                  "\r\n\r\nThe installed version is older than the one this setup installs.");
}

}  // namespace
}  // namespace vexa
