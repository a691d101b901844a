// Bad input to `vexapack build`: a clear message naming the key or file, a
// nonzero exit code, and nothing left behind in the output folder.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "cli/commands.h"
#include "vexapack_msi_fixture.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// The smallest set of keys that builds. The bad cases start from it and change only what they are
// about, so a refusal can be traced to that change.
Keys goodKeys() {
    return {{"ProductName", "Bad Input"},
            {"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000BA}"},
            {"ProductVersion", "1.0"},
            {"PackageFile", "p.msi"}};
}

// The package of these tests names neither product code nor version, so
// the INI file's keys alone decide (and may be missing).
void writeFiles(const vexatest::Scratch& dir) {
    // The good keys use p.msi alone. The transform and the program are there for cases that name
    // them, so those cases fail for their own reason and not for an absent file.
    vexatest::writeMsi(dir / "p.msi", {{"ProductName", "Bad Input"}});
    vexatest::writeTransform(dir / "t.mst");
    vexatest::writeProgram(dir / "program.exe");
}

// Works on a copy, so calls can be nested. An existing key gets the new value in its old place; a
// new one goes to the end. The order matters where a message quotes a line number of the INI file.
Keys with(Keys keys, const std::string& key, const std::string& value) {
    for (auto& [name, text] : keys)
        if (name == key) {
            text = value;
            return keys;
        }
    keys.emplace_back(key, value);
    return keys;
}

// Removes each entry of that name; a name that does not occur leaves the keys as they were.
Keys without(Keys keys, const std::string& key) {
    std::erase_if(keys, [&](const auto& entry) { return entry.first == key; });
    return keys;
}

// One refusal: the keys to build with and a part of the message they must cause. The stub is a
// good one unless a case changes its shape, and noStub leaves the file out entirely.
struct BadCase {
    const char* name;
    Keys keys;
    std::string expected;          // part of the message
    vexatest::StubShape stub = {};
    bool noStub = false;
};

TEST(VexapackBuild, BadInputIsRefusedAndLeavesNothing) {
    // One byte more than the 254 that fit into the values tested with it.
    const std::string longText(255, 'a');
    // 126 characters and two braces, one byte over the limit of 127.
    const std::string code128 = "{" + std::string(126, 'A') + "}";
    const BadCase cases[] = {
        {"missing package file", with(goodKeys(), "PackageFile", "absent.msi"), "PackageFile: "},
        {"missing transform file", with(with(goodKeys(), "Language1", "De,1031"), "TransformFile1", "no.mst"),
         "TransformFile1: "},
        {"language without transform", with(goodKeys(), "Language1", "De,1031"), "TransformFile1: missing"},
        {"missing runtime file", with(goodKeys(), "RuntimeNTFile", "nt.exe"), "RuntimeNTFile: "},
        {"no ProductCode", without(goodKeys(), "ProductCode"), "ProductCode: missing"},
        {"empty ProductVersion", with(goodKeys(), "ProductVersion", ""), "ProductVersion: missing"},
        {"ProductCode of 128 bytes", with(goodKeys(), "ProductCode", code128), "ProductCode: "},
        {"ProductVersion of 128 bytes", with(goodKeys(), "ProductVersion", std::string(128, '1')),
         "ProductVersion: 128 bytes, at most 127 fit"},
        {"CmdLine of 255 bytes", with(goodKeys(), "CmdLine", longText), "CmdLine: 255 bytes, at most 254 fit"},
        {"CRCError of 255 bytes", with(goodKeys(), "CRCError", longText), "CRCError: 255 bytes"},
        {"TransformMSI of 255 bytes", with(with(goodKeys(), "TransformMSI", longText), "PackageFile", "t.mst"),
         "TransformMSI: 255 bytes"},
        {"font block over 255 bytes", with(goodKeys(), "ProductName", std::string(220, 'n')), "together take"},
        {"Password of 255 bytes", with(goodKeys(), "Password", longText), "Password: 255 bytes"},
        {"language entry beyond its buffer",
         with(with(goodKeys(), "Language1", std::string(515, 'l') + ",1031"), "TransformFile1", "t.mst"),
         "Language1: 520 bytes"},
        {"package file name without extension", with(goodKeys(), "PackageFileName", "PRODUCT"), "PackageFileName: "},
        {"package file name with a folder", with(goodKeys(), "PackageFileName", "..\\evil.msi"), "PackageFileName: "},
        {"package and location", with(goodKeys(), "PackageLocation", "\\\\s\\p.msi"), "PackageFile, PackageLocation"},
        {"no package at all", without(goodKeys(), "PackageFile"), "PackageFile: missing"},
        {"ExpectedFileSize out of range", with(goodKeys(), "ExpectedFileSize", "5"), "ExpectedFileSize: "},
        {"CharSize with the flag bit", with(goodKeys(), "CharSize", "200"), "CharSize: "},
        {"bad version", with(goodKeys(), "RuntimeVersion", "2.x"), "RuntimeVersion: "},
        {"version part too large", with(goodKeys(), "RuntimeUpdateVersion", "1.65536"), "RuntimeUpdateVersion: "},
        {"URL without size", with(goodKeys(), "RuntimeNTUrl", "http://h/nt.exe"), "RuntimeSizeNT: "},
        {"URL not http", with(with(goodKeys(), "Runtime9XUrl", "ftp://h/9x.exe"), "RuntimeSize9X", "5"),
         "Runtime9XUrl: "},
        // What the launcher's download client cannot fetch.
        {"URL with a port of 0", with(with(goodKeys(), "RuntimeNTUrl", "http://h:0/nt.exe"), "RuntimeSizeNT", "5"),
         "RuntimeNTUrl: \"http://h:0/nt.exe\" names the port \"0\""},
        {"URL with a port beyond 65535",
         with(with(goodKeys(), "RuntimeNTUrl", "http://u:p@h:65536/x"), "RuntimeSizeNT", "5"), "names the port \"65536\""},
        {"URL with a named port", with(with(goodKeys(), "RuntimeNTUrl", "http://h:http/x"), "RuntimeSizeNT", "5"),
         "names the port \"http\""},
        {"URL without host", with(with(goodKeys(), "RuntimeNTUrl", "http://u:p@:8080/x"), "RuntimeSizeNT", "5"),
         "RuntimeNTUrl: \"http://u:p@:8080/x\" names no host"},
        {"https URL without host", with(with(goodKeys(), "RuntimeNTUrl", "https:///nt.exe"), "RuntimeSizeNT", "5"),
         "RuntimeNTUrl: \"https:///nt.exe\" names no host"},
        {"https URL with a port of 0", with(with(goodKeys(), "RuntimeNTUrl", "HTTPS://h:0/x"), "RuntimeSizeNT", "5"),
         "names the port \"0\""},
        // Keys whose download path has no TLS: Windows 9x's runtime, and a
        // side file's package, whose URL the launcher knows by http:// alone.
        {"https URL for the Windows 9x runtime",
         with(with(goodKeys(), "Runtime9XUrl", "https://h/instmsia.exe"), "RuntimeSize9X", "5"),
         "Runtime9XUrl: \"https://h/instmsia.exe\" is an https:// URL, which Windows 9x cannot fetch"},
        {"https URL as a side file's Windows 9x runtime", with(with(goodKeys(), "Runtime9X", "HTTPS://h/a.exe"),
         "RuntimeSize9X", "5"), "is an https:// URL, which Windows 9x cannot fetch"},
        {"https URL as a side file's package", with(without(goodKeys(), "PackageFile"), "ProductFile", "https://h/p.msi"),
         "ProductFile: \"https://h/p.msi\" is an https:// URL, which the launcher takes for a file name here; "
         "name it in PackageLocation"},
        {"URL beyond the launcher's buffer",
         with(with(goodKeys(), "RuntimeNTUrl", "http://h/" + std::string(247, 'x')), "RuntimeSizeNT", "5"),
         "is 256 characters long; the launcher reads at most 255"},
        {"runtime as file and URL",
         with(with(with(goodKeys(), "RuntimeNTFile", "program.exe"), "RuntimeNTUrl", "http://h/x"), "RuntimeSizeNT", "9"),
         "RuntimeNTFile, RuntimeNTUrl"},
        {"both runtime families", with(with(goodKeys(), "RuntimeNTFile", "program.exe"), "RuntimeDotNetFile", "program.exe"),
         "not both"},
        {"ExistError with a foreign conversion", with(goodKeys(), "ExistError", "%s %n"), "ExistError: "},
        {"ExistError with six places", with(goodKeys(), "ExistError", "%s%s%s%s%s%s"), "ExistError: at most five"},
        {"stub without .VEXA", goodKeys(), "it has no .VEXA section", {.vexaName = ".DATA"}},
        {"stub with .VEXA not last", goodKeys(), "not the last section", {.vexaLast = false}},
        {"signed stub", goodKeys(), "it is signed", {.securitySize = 1000}},
        {"missing stub", goodKeys(), "stub.exe: cannot read the stub", {}, true},
    };
    for (const BadCase& c : cases) {
        // A new folder for each case keeps the files of one from helping the next.
        vexatest::Scratch dir;
        writeFiles(dir);
        if (!c.noStub) vexatest::writeFile(dir / "stub.exe", vexatest::makeStub(c.stub));
        auto ini = dir.writeIni(c.keys);
        // Created up front, so the check at the end sees any file a failed build leaves in it.
        std::filesystem::create_directories(dir / "out");
        std::ostringstream out, err;
        vexapack::CommandContext context{out, err, dir / "stub.exe", false};
        int exit = vexapack::runCommand({"build", ini.string(), "-o", (dir / "out/setup.exe").string()}, context);
        // Exit code 1 means the build was refused; mistakes on the command line give 2.
        EXPECT_EQ(exit, 1) << c.name;
        EXPECT_NE(err.str().find(c.expected), std::string::npos) << c.name << ": " << err.str();
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << c.name;
    }
}

// A package that fits a stream but makes the file pass 2^31 - 1 bytes; a
// sparse file, so nothing is written to disk.
TEST(VexapackBuild, RefusesFilesBeyondSignedOffsets) {
    vexatest::Scratch dir;
    vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
    // The first size, 2147483443, is itself below the limit, and only the stub and the other data
    // carry the output past it. The second, 2^31, is too large alone.
    for (uint64_t size : {uint64_t{0x7FFFFFFF} - 4 - 200, uint64_t{0x80000000}}) {
        std::filesystem::path big = dir / "big.msi";
        vexatest::writeMsi(big, {});
        // Growing the file afterwards keeps the valid package at its start, so the build can read
        // it and gets as far as the size check.
        std::filesystem::resize_file(big, size);
        auto ini = dir.writeIni(with(goodKeys(), "PackageFile", "big.msi"));
        std::ostringstream out, err;
        vexapack::CommandContext context{out, err, dir / "stub.exe", false};
        EXPECT_EQ(vexapack::runCommand({"build", ini.string(), "-o", (dir / "setup.exe").string()}, context), 1);
        EXPECT_NE(err.str().find("32-bit signed"), std::string::npos) << err.str();
        // The refusal must leave no partial output behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "setup.exe"));
    }
}

// Pins the exit codes: 0 for help that was asked for, 2 for a command line that cannot be
// understood, 1 for a valid command whose file cannot be read. Running without arguments prints
// the usage text too, but counts as a mistake.
TEST(VexapackCommandLine, UsageAndHelp) {
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        std::string expected;
    };
    const Case cases[] = {
        {{}, 2, "usage: vexapack build"},
        {{"--help"}, 0, "usage: vexapack build"},
        {{"build", "--help"}, 0, "ExpectedFileSize"},
        {{"build", "--help"}, 0, "RuntimeDotNetUpdateFile"},
        {{"build", "--help"}, 0, "sign"},
        {{"inspect", "--help"}, 0, "CRC computed"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"build", "setup.ini"}, 2, "build needs -o setup.exe"},
        {{"build", "setup.ini", "-o"}, 2, "-o: a value must follow"},
        {{"inspect", "a.exe", "--bogus"}, 2, "--bogus: unknown option"},
        {{"inspect", "/nonexistent/a.exe"}, 1, "/nonexistent/a.exe"},
        {{"build", "/nonexistent/setup.ini", "-o", "/nonexistent/x.exe"}, 1, "/nonexistent/setup.ini: cannot read"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        // The stub path can stay empty because no row gets as far as building: the last one
        // already fails on reading its INI file.
        vexapack::CommandContext context{out, err, {}, false};
        EXPECT_EQ(vexapack::runCommand(c.arguments, context), c.exit) << c.expected;
        // Both streams are searched together, so the rows do not say which of them carries the
        // text.
        EXPECT_NE((out.str() + err.str()).find(c.expected), std::string::npos) << c.expected;
    }
}

}  // namespace

namespace {

// Unknown keys are reported and skipped, and the build still succeeds.
TEST(VexapackBuild, WarnsAboutKeysItDoesNotCarry) {
    vexatest::Scratch dir;
    writeFiles(dir);
    vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
    // Three kinds of key: a misspelt one, one that belongs to the side configuration file and gets
    // its own message, and a numbered one with a letter after the number, which makes it unknown.
    auto ini = dir.writeIni(with(with(with(goodKeys(), "ProductNmae", "typo"), "Remove Previous", "1"), "language3x", "z"));
    std::ostringstream out, err;
    vexapack::CommandContext context{out, err, dir / "stub.exe", false};
    EXPECT_EQ(vexapack::runCommand({"build", ini.string(), "-o", (dir / "setup.exe").string()}, context), 0);
    EXPECT_NE(err.str().find("warning: ProductNmae: not a key of vexapack"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("warning: language3x: not a key"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("warning: Remove Previous: the side configuration file's key"), std::string::npos);
    // A known key must not be warned about. The suggestion for ProductNmae also contains
    // ProductName, but with a question mark after it, so the colon keeps the two apart.
    EXPECT_EQ(err.str().find("ProductName:"), std::string::npos);
}

}  // namespace

namespace {

// Found by the stub fuzz target: a section whose raw data starts inside the
// headers would have packing edit bytes it no longer holds.
TEST(VexapackBuild, RefusesAStubWhosePayloadOverlapsItsHeaders) {
    vexatest::Scratch dir;
    writeFiles(dir);
    std::vector<uint8_t> stub = vexatest::makeStub();
    // A section header in a PE file has 40 bytes, and the offset of the raw data stands at byte
    // 20. This sets that field of the second section to 0, the very start of the file, where the
    // headers are.
    vexatest::put32(stub, vexatest::kStubSectionTable + 40 + 20, 0);
    vexatest::writeFile(dir / "stub.exe", stub);
    std::ostringstream out, err;
    vexapack::CommandContext context{out, err, dir / "stub.exe", false};
    EXPECT_EQ(vexapack::runCommand({"build", dir.writeIni(goodKeys()).string(), "-o", (dir / "setup.exe").string()},
                                   context),
              1);
    EXPECT_NE(err.str().find("overlaps the headers"), std::string::npos) << err.str();
}

}  // namespace

namespace {

// Carries the outcome out of buildWith, whose streams end with the call.
struct BuildResult {
    int exit;
    std::string err;
};

// Builds with the standard files and a good stub, so the keys alone decide the result. The
// messages are returned as text for the caller to search.
BuildResult buildWith(const Keys& keys) {
    vexatest::Scratch dir;
    writeFiles(dir);
    vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
    auto ini = dir.writeIni(keys);
    std::ostringstream out, err;
    vexapack::CommandContext context{out, err, dir / "stub.exe", false};
    const int exit = vexapack::runCommand({"build", ini.string(), "-o", (dir / "setup.exe").string()}, context);
    return {exit, err.str()};
}

// The suggestion for a mistyped key costs the key's length, not its square:
// a numbered key of 50,000 digits once asked for 20 GB.
TEST(VexapackBuild, SuggestionsForHostileKeysStayCheap) {
    // Long enough that a table of key length by key length would be enormous, yet short enough for
    // the line to stay within the 65,536 bytes an INI line may have.
    const std::string digits(50000, '7');
    struct Case {
        std::string key;
        std::string suggestion;   // empty: none
    };
    // For the numbered keys only the word before the digits is corrected; the digits come back
    // unchanged in the suggestion. A long key that resembles nothing gets none.
    const Case cases[] = {
        {"ProductNmae", "ProductName"},
        {"Langauge" + digits, "Language" + digits},
        {"TransformFil" + digits, "TransformFile" + digits},
        {std::string(60000, 'k'), ""},
        {"ProductName" + std::string(4, 'x'), ""},   // four edits are too many
    };
    for (const Case& c : cases) {
        const BuildResult built = buildWith(with(goodKeys(), c.key, "v"));
        EXPECT_EQ(built.exit, 0) << built.err.substr(0, 300);
        // Without a suggestion the line must end right after "ignored"; the expected line break
        // would fail to match if one were added.
        EXPECT_NE(built.err.find(c.key + ": not a key of vexapack; ignored" +
                                 (c.suggestion.empty() ? "\n" : " (did you mean " + c.suggestion + "?)")),
                  std::string::npos)
            << built.err.substr(0, 300);
    }
}

TEST(VexapackBuild, RefusesALineBeyondItsBound) {
    // "CmdLine=/qb" has 11 characters, so the blanks fill the line to exactly 65536 bytes. The
    // build succeeds although CmdLine holds at most 254 bytes, so the blanks at the end do not
    // count towards the value.
    const BuildResult longest = buildWith(with(goodKeys(), "CmdLine", "/qb" + std::string(65536 - 11, ' ')));
    EXPECT_EQ(longest.exit, 0) << longest.err.substr(0, 300);   // "CmdLine=/qb" and blanks: 65,536 bytes
    // "ProductNmae=" is 12 bytes, which with 200000 more gives the 200012 of the message. An
    // unknown key would only be warned about; the line's length is refused before that. The key is
    // the fifth, so the line number 7 also depends on what writeIni puts ahead of the keys.
    const BuildResult longer = buildWith(with(goodKeys(), "ProductNmae", std::string(200000, 'v')));
    EXPECT_EQ(longer.exit, 1);
    EXPECT_NE(longer.err.find("setup.ini:7: a line of 200012 bytes; a line holds at most 65536"), std::string::npos)
        << longer.err.substr(0, 300);
}

}  // namespace

// The launcher fetches https:// as it does http://, with or without a port,
// in every runtime URL key; the URL reaches the payload as written.
TEST(VexapackBuild, HttpsRuntimeUrlsAreAccepted) {
    // Covers a URL without a port, one with a user, a password and a port, and one that names the
    // port 443 itself. The scheme in capitals must be accepted as well.
    const std::pair<const char*, const char*> urls[] = {
        {"RuntimeNTUrl", "https://downloads.example/instmsiw.exe"},
        {"RuntimeDotNetUpdateUrl", "HTTPS://u:p@downloads.example:8443/ndp-update.exe"},
        {"RuntimeDotNetUrl", "https://downloads.example:443/dotnetfx.exe"},
    };
    for (const auto& [key, url] : urls) {
        vexatest::Scratch dir;
        writeFiles(dir);
        vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
        // Derives the name of the size key: skipping the 7 letters of "Runtime" turns RuntimeNTUrl
        // into RuntimeSizeNTUrl, and dropping the last three gives RuntimeSizeNT. Keys added to
        // the table must begin with Runtime and end with Url.
        std::string size = std::string("RuntimeSize") + (key + 7);
        size.resize(size.size() - 3);
        // The size is needed beside the URL; without it the build is refused.
        auto ini = dir.writeIni(with(with(goodKeys(), key, url), size, "5"));
        std::ostringstream out, err;
        vexapack::CommandContext context{out, err, dir / "stub.exe", false};
        EXPECT_EQ(vexapack::runCommand({"build", ini.string(), "-o", (dir / "setup.exe").string()}, context), 0)
            << url << ": " << err.str();
        std::ifstream built(dir / "setup.exe", std::ios::binary);
        // The extra parentheses around the first argument keep this from being read as the
        // declaration of a function.
        std::string bytes((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
        // Searches the raw bytes of the built file, so the URL must be stored as plain text with
        // its capitals unchanged.
        EXPECT_NE(bytes.find(url), std::string::npos) << url;
    }
}
