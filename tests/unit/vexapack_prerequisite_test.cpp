// vexapack and the prerequisite entries: build stores them and their files,
// check refuses what the launcher could not act on (naming file and line),
// inspect shows them, extract writes what builds the same bytes again, and
// --pin-from fills a download's hash.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/commands.h"
#include "format/payload_options.h"
#include "format/prerequisite.h"
#include "vexapack_msi_fixture.h"
#include "vexapack_run.h"

namespace {

using vexatest::Outcome;
using vexatest::vexapack;

// The SHA-256 of the three bytes "abc". The pin test stores just these bytes as its download, so
// the hash that vexapack computes there has to equal this text.
constexpr char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A scratch folder with a stub, a package and a redist folder that holds one file of each kind the
// tests need. readme.txt exists on purpose: its refusal can then only be for its extension, not
// because it is missing.
struct Project {
    vexatest::Scratch dir;
    Project() {
        vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
        vexatest::writeMsi(dir / "p.msi", {}, 5000, 3);
        std::filesystem::create_directories(dir / "redist");
        vexatest::writeProgram(dir / "redist/vc_redist.x64.exe", 3000, 11);
        vexatest::writeMsi(dir / "redist/vendor.msi", {}, 4000, 12);
        vexatest::writeFile(dir / "redist/readme.txt", {'h', 'i'});
    }
    std::string ini(const std::string& keys) const {
        std::ofstream(dir / "setup.ini", std::ios::binary)
            << "[VexaInstaller]\nProductCode={6A1B2C3D-0000-4000-8000-0000000000C7}\nProductVersion=1.0\n"
               "PackageFile=p.msi\n"
            << keys;
        return (dir / "setup.ini").string();
    }
    // Builds to setup.exe in the scratch folder on each call, so a later build in the same test
    // reuses that path. The extra arguments go after the fixed ones.
    Outcome build(const std::string& ini, std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{"build", ini, "-o", (dir / "setup.exe").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return vexapack(arguments, dir / "stub.exe");
    }
};

// One entry for each way to supply an installer: an embedded .exe, an embedded .msi and a
// download. The download has its size and hash here because nothing is on disk to take them from.
// The literals join before the + applies, and the std::string around kAbc makes that + a string
// concatenation.
const std::string kEntries =
    "Prerequisite1=Visual C++ 2015-2022 (x64)\n"
    "PrerequisiteFile1=redist/vc_redist.x64.exe\n"
    "PrerequisiteCheck1=registry HKLM\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64\\Version\n"
    "PrerequisiteVersion1=v14.40.33810.00\n"
    "PrerequisiteArchitecture1=x64\n"
    "PrerequisiteArgs1=/install /norestart\n"
    "PrerequisiteQuietArgs1=/install /quiet /norestart\n"
    "PrerequisiteExitCodes1=1638=success 5100=failure\n"
    "Prerequisite2=Vendor Tools\n"
    "PrerequisiteFile2=redist/vendor.msi\n"
    "PrerequisiteCheck2=product {11111111-2222-3333-4444-555555555555}\n"
    "Prerequisite3=.NET Framework 4.8\n"
    "PrerequisiteUrl3=https://download.example/ndp48-x86-x64-allos-enu.exe\n"
    "PrerequisiteSize3=3\n"
    "PrerequisiteHash3=" + std::string(kAbc) + "\n"
    "PrerequisiteCheck3=netfx\n"
    "PrerequisiteVersion3=4.8\n"
    "PrerequisiteQuietArgs3=/q /norestart\n";

TEST(VexapackPrerequisites, BuildInspectAndExtractGiveTheSameBytesAgain) {
    Project project;
    const std::string setup = (project.dir / "setup.exe").string();
    Outcome built = project.build(project.ini(kEntries));
    ASSERT_EQ(built.exit, 0) << built.err;
    // Success alone would not show a warning, so the error stream must be empty too.
    EXPECT_EQ(built.err, "");

    Outcome inspected = vexapack({"inspect", setup});
    ASSERT_EQ(inspected.exit, 0) << inspected.err;
    for (const char* shown : {"Prerequisite1", "\"Visual C++ 2015-2022 (x64)\"", "PrerequisiteFile1",
                              "\"vc_redist.x64.exe\"", "PrerequisiteVersion1", "PrerequisiteArchitecture1",
                              "\"x64\"", "PrerequisiteExitCodes1", "PrerequisiteUrl3", "PrerequisiteHash3", kAbc,
                              "prerequisite 1", "prerequisite 2"})
        EXPECT_NE(inspected.out.find(shown), std::string::npos) << shown << "\n" << inspected.out;
    Outcome json = vexapack({"inspect", "--json", setup});
    ASSERT_EQ(json.exit, 0) << json.err;
    for (const char* shown : {"\"PrerequisiteQuietArgs3\"", "\"/q /norestart\"", "\"kind\": \"prerequisite\", \"number\": 2",
                              "\"PrerequisiteCheck2\""})
        EXPECT_NE(json.out.find(shown), std::string::npos) << shown << "\n" << json.out;
    // The key must be absent altogether; a stream found at a wrong place or with a wrong sum would
    // bring it into the output.
    EXPECT_EQ(json.out.find("\"damaged\""), std::string::npos) << "the launcher finds each stream where it is";

    Outcome extracted = vexapack({"extract", setup, (project.dir / "x").string()});
    ASSERT_EQ(extracted.exit, 0) << extracted.err;
    EXPECT_EQ(vexatest::readFile(project.dir / "x/prerequisite-1/vc_redist.x64.exe"),
              vexatest::readFile(project.dir / "redist/vc_redist.x64.exe"));
    EXPECT_EQ(vexatest::readFile(project.dir / "x/prerequisite-2/vendor.msi"),
              vexatest::readFile(project.dir / "redist/vendor.msi"));
    // Builds from the extracted INI file with the same stub, so that any difference in the bytes
    // comes from what extract wrote.
    Outcome again = vexapack({"build", (project.dir / "x/setup.ini").string(), "-o", (project.dir / "again.exe").string(),
                              "--stub", (project.dir / "stub.exe").string()});
    ASSERT_EQ(again.exit, 0) << again.err;
    // Comparing whole files covers each setting and stream at once: a key that extract dropped or
    // spelled with another value would show here, even if inspect never prints it.
    EXPECT_EQ(vexatest::readFile(project.dir / "again.exe"), vexatest::readFile(setup));
}

TEST(VexapackPrerequisites, CheckRefusesWhatTheLauncherCouldNotActOn) {
    const struct {
        std::string keys;    // from line 5 on
        const char* error;   // after "<ini>"
    } cases[] = {
        {"Prerequisite1=A\nPrerequisiteFile1=redist/readme.txt\n",
         ":6: PrerequisiteFile1: \"redist/readme.txt\" is none of an .exe, .msi or .msu"},
        {"Prerequisite1=A\nPrerequisiteFile1=redist/vendor.msi\nPrerequisiteCheck1=service Foo\n",
         ":7: PrerequisiteCheck1: \"service Foo\" is none of"},
        {"Prerequisite1=A\nPrerequisiteFile1=redist/vendor.msi\nPrerequisiteCheck1=registry HKLM\\Version\n",
         ":7: PrerequisiteCheck1: \"registry HKLM\\Version\" is none of"},
        {"Prerequisite1=A\nPrerequisiteFile1=redist/vendor.msi\nPrerequisiteArchitecture1=amd64\n",
         ":7: PrerequisiteArchitecture1: \"amd64\" is none of x86, x64, arm64"},
        {"Prerequisite1=A\nPrerequisiteFile1=redist/vendor.msi\nPrerequisiteExitCodes1=0=success 7=maybe\n",
         ":7: PrerequisiteExitCodes1: \"7=maybe\" is no CODE=success"},
        {"Prerequisite1=A\nPrerequisiteUrl1=https://h/a.exe\nPrerequisiteHash1=" + std::string(kAbc) + "\n",
         ":5: PrerequisiteSize1: Prerequisite1 is downloaded and needs its size in bytes"},
        {"Prerequisite1=A\nPrerequisiteUrl1=https://h/a.exe\nPrerequisiteSize1=3\nPrerequisiteHash1=abc\n",
         ":8: PrerequisiteHash1: \"abc\" is not a SHA-256: 64 hex digits"},
        {"Prerequisite1=A\nPrerequisiteUrl1=https://h/a.exe\nPrerequisiteSize1=3\n",
         ":5: PrerequisiteHash1: Prerequisite1 is downloaded, and runs only with its SHA-256"},
        {"Prerequisite1=A\nPrerequisiteUrl1=ftp://h/a.exe\nPrerequisiteSize1=3\n",
         ":6: PrerequisiteUrl1: \"ftp://h/a.exe\" is not an http:// or https:// URL"},
        {"Prerequisite1=A\n", ":5: PrerequisiteFile1, PrerequisiteUrl1: Prerequisite1 needs its installer as a file or as a URL"},
        {"Prerequisite1=A\nPrerequisiteFile1=redist/vendor.msi\nPrerequisiteCheck1=netfx\nPrerequisiteVersion1=4.x\n",
         ":8: PrerequisiteVersion1: \"4.x\" is not a version"},
        {"Prerequisite1=A\nPrerequisiteFile1=redist/vc_redist.x64.exe.msi\n",
         ":6: PrerequisiteFile1: DIR/redist/vc_redist.x64.exe.msi: no such file"},
    };
    for (const auto& c : cases) {
        Project project;
        const std::string ini = project.ini(c.keys);
        Outcome run = vexapack({"check", ini}, project.dir / "stub.exe");
        // The messages start with the INI path as it was passed. Where one also names a file, DIR/
        // stands for the scratch folder, whose path is known only at run time; appending an empty
        // component to that path makes it end in a separator, which replaces the slash of DIR/ as
        // well.
        std::string expected = ini + c.error;
        const size_t dir = expected.find("DIR/");
        if (dir != std::string::npos) expected.replace(dir, 4, (project.dir / "").string());
        EXPECT_EQ(run.exit, 1) << c.keys;
        // Only the beginning is compared, so further messages may follow, but the expected one has
        // to come first. The ftp case rests on this: it has no hash either, and the URL must be
        // named before that.
        EXPECT_EQ(run.err.substr(0, expected.size()), expected) << c.keys;
        EXPECT_FALSE(std::filesystem::exists(project.dir / "setup.exe"));
    }
}

TEST(VexapackPrerequisites, AGapInTheNumbersIsAWarning) {
    Project project;
    const std::string ini =
        project.ini("Prerequisite1=A\nPrerequisiteFile1=redist/vendor.msi\nPrerequisite3=C\nPrerequisiteFile3=x.exe\n");
    Outcome run = project.build(ini);
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find(ini + ":7: warning: Prerequisite3: ignored; there is no Prerequisite2"), std::string::npos)
        << run.err;
    // The same INI file again: --strict turns the warning into a failure.
    EXPECT_EQ(project.build(ini, {"--strict"}).exit, 1);
}

TEST(VexapackPrerequisites, PinFromFillsTheHashAndMustAgreeWithAGivenOne) {
    Project project;
    std::filesystem::create_directories(project.dir / "copies");
    // The copy is named as the last part of the URL's path without the query: /get/ndp48.exe?x=1
    // is looked up as ndp48.exe. Its three bytes match PrerequisiteSize1=3.
    vexatest::writeFile(project.dir / "copies/ndp48.exe", {'a', 'b', 'c'});
    const std::string download = "Prerequisite1=.NET\nPrerequisiteUrl1=http://h/get/ndp48.exe?x=1\nPrerequisiteSize1=3\n";
    Outcome filled = project.build(project.ini(download), {"--pin-from", (project.dir / "copies").string()});
    ASSERT_EQ(filled.exit, 0) << filled.err;
    EXPECT_EQ(filled.err, "");
    Outcome inspected = vexapack({"inspect", (project.dir / "setup.exe").string()});
    EXPECT_NE(inspected.out.find(kAbc), std::string::npos) << inspected.out;

    // The given hash has 64 hex digits, so it passes the format check and is refused only when
    // compared with the copy's hash.
    Outcome differs = project.build(project.ini(download + "PrerequisiteHash1=" + std::string(64, '0') + "\n"),
                                    {"--pin-from", (project.dir / "copies").string()});
    EXPECT_EQ(differs.exit, 1);
    EXPECT_NE(differs.err.find("PrerequisiteHash1: " + std::string(64, '0') + " differs"), std::string::npos)
        << differs.err;
}

}  // namespace
