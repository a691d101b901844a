// The forms of a prerequisite entry that the launcher and vexapack share:
// its check, its least version, its architecture and its installer's kind.

#include <gtest/gtest.h>

#include <string>

#include "format/prerequisite.h"

namespace vexa {
namespace {

TEST(PrerequisiteEntryParser, Checks) {
    const struct {
        const char* text;
        bool parses;
        CheckKind kind;
        bool currentUser;
        const char* subject;
        const char* valueName;   // null: the key itself
    } rows[] = {
        {"registry HKLM\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64\\Version", true,
         CheckKind::Registry, false, "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64", "Version"},
        {"Registry hkcu\\Software\\Vendor\\", true, CheckKind::Registry, true, "Software\\Vendor", nullptr},
        {"  registry HKLM\\A\\B  ", true, CheckKind::Registry, false, "A", "B"},
        {"registry HKLM\\Value", false, CheckKind::None, false, "", nullptr},
        {"registry HKCR\\A\\B", false, CheckKind::None, false, "", nullptr},
        {"registry HKLM\\A\\\\B", false, CheckKind::None, false, "", nullptr},
        {"registry", false, CheckKind::None, false, "", nullptr},
        {"product {12345678-1234-1234-1234-123456789ABC}", true, CheckKind::Product, false,
         "{12345678-1234-1234-1234-123456789ABC}", nullptr},
        {"upgrade {abcdefab-1234-1234-1234-123456789abc}", true, CheckKind::Upgrade, false,
         "{abcdefab-1234-1234-1234-123456789abc}", nullptr},
        {"product 12345678-1234-1234-1234-123456789ABC", false, CheckKind::None, false, "", nullptr},
        {"product {12345678-1234-1234-1234-123456789ABCD}", false, CheckKind::None, false, "", nullptr},
        {"file %ProgramFiles%\\Vendor\\tool.dll", true, CheckKind::File, false, "%ProgramFiles%\\Vendor\\tool.dll",
         nullptr},
        {"file", false, CheckKind::None, false, "", nullptr},
        {"netfx", true, CheckKind::NetFx, false, "", nullptr},
        {"NETFX", true, CheckKind::NetFx, false, "", nullptr},
        {"netfx 4.8", false, CheckKind::None, false, "", nullptr},
        {"netfxx", false, CheckKind::None, false, "", nullptr},
        {"", true, CheckKind::None, false, "", nullptr},
        {"registr HKLM\\A\\B", false, CheckKind::None, false, "", nullptr},
    };
    for (const auto& row : rows) {
        std::string text = row.text;
        PrerequisiteCheck check;
        EXPECT_EQ(parsePrerequisiteCheck(text.data(), check), row.parses) << row.text;
        if (!row.parses) continue;
        EXPECT_EQ(check.kind, row.kind) << row.text;
        EXPECT_EQ(check.currentUser, row.currentUser) << row.text;
        EXPECT_STREQ(check.subject, row.subject) << row.text;
        if (row.valueName) EXPECT_STREQ(check.valueName, row.valueName) << row.text;
        else EXPECT_EQ(check.valueName, nullptr) << row.text;
    }
}

TEST(PrerequisiteEntryParser, VersionsCompareNumerically) {
    const struct {
        const char* text;
        bool parses;
        CheckVersion version;
    } rows[] = {
        {"v14.40.33810.00", true, {{14, 40, 33810, 0}}},
        {"14.40.33810", true, {{14, 40, 33810, 0}}},
        {"V8", true, {{8, 0, 0, 0}}},
        {"4294967295", true, {{0xFFFFFFFFu, 0, 0, 0}}},
        {"4294967296", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1..2", false, {}},
        {"1.", false, {}},
        {"", false, {}},
        {"v", false, {}},
        {"14.40a", false, {}},
        {" 1.0", false, {}},
    };
    for (const auto& row : rows) {
        CheckVersion version;
        EXPECT_EQ(parseCheckVersion(row.text, version), row.parses) << row.text;
        if (row.parses) EXPECT_EQ(compareCheckVersions(version, row.version), 0) << row.text;
    }
    CheckVersion older, newer;
    ASSERT_TRUE(parseCheckVersion("14.9.9", older));
    ASSERT_TRUE(parseCheckVersion("14.10", newer));
    EXPECT_EQ(compareCheckVersions(older, newer), -1) << "numbers, not text";
    EXPECT_EQ(compareCheckVersions(newer, older), 1);
}

TEST(PrerequisiteEntryParser, ArchitecturesAndInstallerKinds) {
    Architecture architecture = Architecture::Arm64;
    EXPECT_TRUE(parseArchitecture("", architecture));
    EXPECT_EQ(architecture, Architecture::X86);
    EXPECT_TRUE(parseArchitecture("X64", architecture));
    EXPECT_EQ(architecture, Architecture::X64);
    EXPECT_TRUE(parseArchitecture("arm64", architecture));
    EXPECT_EQ(architecture, Architecture::Arm64);
    for (const char* bad : {"amd64", "x86_64", "arm", " x64"}) EXPECT_FALSE(parseArchitecture(bad, architecture)) << bad;

    const struct {
        const char* text;
        InstallerKind kind;
    } kinds[] = {
        {"vc_redist.x64.exe", InstallerKind::Exe},
        {"C:\\Packages\\Vendor.MSI", InstallerKind::Msi},
        {"windows6.1-kb123.msu", InstallerKind::Msu},
        {"https://example.test/get/setup.exe?version=2", InstallerKind::Exe},
        {"https://go.example.test/fwlink/?LinkId=2124703", InstallerKind::Unknown},
        {"readme.txt", InstallerKind::Unknown},
        {"exe", InstallerKind::Unknown},
    };
    for (const auto& row : kinds) EXPECT_EQ(installerKindOf(row.text), row.kind) << row.text;
}

}  // namespace
}  // namespace vexa
