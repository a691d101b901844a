// vexapack reads the packed package: its Property table fills the keys the
// INI file leaves out and must agree with the ones it gives; each file a key
// packs must be of the key's kind.

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "pack/build_plan.h"
#include "cli/commands.h"
#include "vexapack_msi_fixture.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// The tests reach vexapack by two routes: plan() reads an INI file and returns the build plan, to
// look at what was stored, while build() runs the whole build command and returns its exit code
// and error text. Both write the given keys as setup.ini in the test's scratch directory, where
// the files those keys name must already stand. The tables of cases make a new directory for each
// row, so no row sees another's output. Expected messages are written without the INI file's
// place, which withoutPlace() cuts off, so they do not depend on the order of the keys.
constexpr char kCode[] = "{6A1B2C3D-0000-4000-8000-00000000C0DE}";
// It differs from kCode only in the last group. It serves as the product code that contradicts the
// package, and as the package's UpgradeCode.
constexpr char kOtherCode[] = "{6A1B2C3D-0000-4000-8000-00000000F00D}";

// ProductLanguage is in the table although no key takes it up: the first test checks that it does
// not fill VexaInitLangDefault. The version has three fields, so that "3.1" can contradict it.
const vexatest::Properties kPackage = {{"ProductCode", kCode},       {"ProductVersion", "3.1.4"},
                                       {"ProductName", "Package Name"}, {"ProductLanguage", "1031"},
                                       {"Manufacturer", "Vexa Test"},   {"UpgradeCode", kOtherCode}};

struct Outcome {
    // The start value is neither 0 nor 1, the two exit codes the tests expect, so an Outcome that
    // was never filled cannot pass for a result.
    int exit = -1;
    std::string err;
};

// Runs the build command in this process with string streams in place of the console. What the
// command writes to its standard output is dropped; warnings and errors come back in err, also
// when the exit code is 0.
Outcome build(const vexatest::Scratch& dir, const Keys& keys) {
    vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
    // The directory is made even for builds that must fail, because the tests then call is_empty
    // on it, and that throws for a path that does not exist.
    std::filesystem::create_directories(dir / "out");
    std::ostringstream out, err;
    vexapack::CommandContext context{out, err, dir / "stub.exe", false};
    int exit = vexapack::runCommand({"build", dir.writeIni(keys).string(), "-o", (dir / "out/setup.exe").string()},
                                    context);
    return {exit, err.str()};
}

// Messages about the INI file lead with its name and the key's line
// ("setup.ini:3: ProductCode: ..."); the message after that place.
std::string withoutPlace(const vexatest::Scratch& dir, const std::string& err) {
    const std::string ini = (dir / "setup.ini").string();
    // Text that does not start with the INI file's name gets a marker in front, so a message that
    // lost its place fails the comparison instead of matching by chance.
    if (err.rfind(ini + ":", 0) != 0) return "(no place) " + err;
    // The line number is optional. In "setup.ini:3: ProductCode" the scan starts at the 3, passes
    // it and its colon and stops at the space; in "setup.ini: ProductCode" it starts at the space
    // and stays there. The return then skips that one space in both cases.
    size_t at = ini.size() + 1;
    while (at < err.size() && std::isdigit(static_cast<unsigned char>(err[at]))) ++at;
    if (at > ini.size() + 1 && at < err.size() && err[at] == ':') ++at;
    return err.substr(at + 1);
}

// A refusal leaves here as a PackError and ends the test, so this is for keys that must be
// accepted; build() is for looking at the error text.
vexapack::BuildPlan plan(const vexatest::Scratch& dir, const Keys& keys) {
    return vexapack::readBuildPlan(dir.writeIni(keys));
}

TEST(VexapackPackage, MissingKeysComeFromThePackage) {
    vexatest::Scratch dir;
    vexatest::writeMsi(dir / "product.msi", kPackage);
    const vexapack::BuildPlan built = plan(dir, {{"PackageFile", "product.msi"}, {"CmdLine", "/qb"}});
    EXPECT_EQ(std::string(built.block.record.productCode.c_str()), kCode);
    EXPECT_EQ(std::string(built.block.record.productVersion.c_str()), "3.1.4");
    EXPECT_EQ(std::string(built.block.record.ProductName()), "Package Name");
    EXPECT_EQ(built.block.firstLanguage, "");   // VexaInitLangDefault stays the author's
    EXPECT_TRUE(built.warnings.empty());

    // Keys that agree are kept as written (a GUID compares without case).
    const std::string lower = "{6a1b2c3d-0000-4000-8000-00000000c0de}";
    // The three keys are treated differently: the code may differ in case, the version is given
    // exactly as in the package, and the name may be another one altogether, since "Own Name"
    // stands against "Package Name" without an error.
    const vexapack::BuildPlan agreed = plan(dir, {{"PackageFile", "product.msi"}, {"ProductCode", lower},
                                                  {"ProductVersion", "3.1.4"}, {"ProductName", "Own Name"}});
    // The stored code is still in lower case, so the package's spelling is used for the comparison
    // only and does not replace the author's.
    EXPECT_EQ(std::string(agreed.block.record.productCode.c_str()), lower);
    EXPECT_EQ(std::string(agreed.block.record.ProductName()), "Own Name");
}

TEST(VexapackPackage, AKeyThatContradictsThePackageIsRefusedNamingBoth) {
    const struct {
        const char* name;
        Keys keys;
        std::string expected;
    } cases[] = {
        {"product code", {{"ProductCode", kOtherCode}},
         std::string("ProductCode: \"") + kOtherCode + "\" differs from the package's \"" + kCode + "\" (product.msi)"},
        {"product version", {{"ProductVersion", "3.1"}},
         "ProductVersion: \"3.1\" differs from the package's \"3.1.4\" (product.msi)"},
    };
    for (const auto& c : cases) {
        vexatest::Scratch dir;
        vexatest::writeMsi(dir / "product.msi", kPackage);
        Keys keys = c.keys;
        // PackageFile goes in last, so the contradicting key stands before the line that names the
        // package, and the comparison cannot rely on the package being known first.
        keys.emplace_back("PackageFile", "product.msi");
        const Outcome outcome = build(dir, keys);
        EXPECT_EQ(outcome.exit, 1) << c.name;
        // The whole error text is compared, up to the line end, so a second message or a warning
        // beside the expected one fails the case.
        EXPECT_EQ(withoutPlace(dir, outcome.err), c.expected + "\n") << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << c.name;
    }
}

// With a transform as the product stream, or no package packed, there is
// nothing to read: the product keys stay required.
TEST(VexapackPackage, WithoutAPackedDatabaseTheKeysStayRequired) {
    // In the first case TransformMSI makes the packed file a transform, which has no Property
    // table to read; in the second the package stays on a server. Both give ProductVersion, so the
    // product code is the one key left to complain about.
    const Keys cases[] = {
        {{"PackageFile", "product.mst"}, {"TransformMSI", "C:\\base.msi"}, {"ProductVersion", "1.0"}},
        {{"PackageLocation", "\\\\server\\share\\product.msi"}, {"ProductVersion", "1.0"}},
    };
    for (const Keys& keys : cases) {
        vexatest::Scratch dir;
        vexatest::writeTransform(dir / "product.mst");
        const Outcome outcome = build(dir, keys);
        EXPECT_EQ(outcome.exit, 1);
        EXPECT_EQ(withoutPlace(dir, outcome.err), "ProductCode: missing; the launcher needs the product code\n");
    }
}

TEST(VexapackPackage, FilesNotOfTheirKeysKindAreRefused) {
    struct Case {
        const char* name;
        Keys keys;
        std::string expected;
    };
    // These keys are in each case so that a refusal cannot come from an absent product code. They
    // agree with kPackage, because some cases also pack product.msi, where a difference would be
    // an error of its own.
    const Keys product = {{"ProductCode", kCode}, {"ProductVersion", "3.1.4"}};
    // Copies the shared keys before adding to them, so the cases do not build on each other.
    auto plus = [&](Keys more) {
        Keys keys = product;
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    // The key in a message is not always the one written: ProductFile keeps its name, but a file
    // given as LanguageFile1 is reported under TransformFile1.
    const Case cases[] = {
        {"random bytes as the package", plus({{"PackageFile", "random.msi"}}),
         "PackageFile: \"random.msi\" is not a Windows Installer database (.msi)"},
        {"a transform as the package", plus({{"PackageFile", "de.mst"}}),
         "PackageFile: \"de.mst\" is not a Windows Installer database (.msi) but a transform (.mst)"},
        {"a patch as the package", plus({{"ProductFile", "fix.msp"}}),
         "ProductFile: \"fix.msp\" is not a Windows Installer database (.msi) but a patch (.msp)"},
        {"a compound file of another class", plus({{"PackageFile", "letter.doc"}}),
         "PackageFile: \"letter.doc\" is not a Windows Installer database (.msi) but a compound file of another kind"},
        {"a database whose tables cannot be read", plus({{"PackageFile", "hollow.msi"}}),
         "PackageFile: \"hollow.msi\": Windows Installer cannot open it as a database"},
        {"a database as the transform package", plus({{"PackageFile", "product.msi"}, {"TransformMSI", "C:\\b.msi"}}),
         "PackageFile: \"product.msi\" is not a transform (.mst) but a Windows Installer database (.msi)"},
        {"a database as a transform",
         plus({{"PackageFile", "product.msi"}, {"Language1", "Deutsch,1031"}, {"TransformFile1", "product.msi"}}),
         "TransformFile1: \"product.msi\" is not a transform (.mst) but a Windows Installer database (.msi)"},
        {"a patch as a transform",
         plus({{"PackageFile", "product.msi"}, {"Language1", "Deutsch,1031"}, {"LanguageFile1", "fix.msp"}}),
         "TransformFile1: \"fix.msp\" is not a transform (.mst) but a patch (.msp)"},
        {"random bytes as a transform",
         plus({{"PackageFile", "product.msi"}, {"Language1", "Deutsch,1031"}, {"TransformFile1", "random.msi"}}),
         "TransformFile1: \"random.msi\" is not a transform (.mst)"},
        {"random bytes as a runtime", plus({{"PackageFile", "product.msi"}, {"RuntimeNTFile", "random.msi"}}),
         "RuntimeNTFile: \"random.msi\" is not a Windows program"},
        {"a package as a runtime", plus({{"PackageFile", "product.msi"}, {"Runtime9X", "product.msi"}}),
         "Runtime9X: \"product.msi\" is not a Windows program but a Windows Installer database (.msi)"},
        {"MZ without a PE header", plus({{"PackageFile", "product.msi"}, {"RuntimeDotNetFile", "dos.exe"}}),
         "RuntimeDotNetFile: \"dos.exe\" is not a Windows program"},
    };
    for (const Case& c : cases) {
        vexatest::Scratch dir;
        vexatest::writeMsi(dir / "product.msi", kPackage);
        vexatest::writeFile(dir / "random.msi", vexatest::randomBytes(5000, 4));
        vexatest::writeTransform(dir / "de.mst");
        vexatest::writeFile(dir / "fix.msp", vexatest::compoundFile(0x86));
        // The class in the header says database, so the file passes as one by its kind, but there
        // are no tables behind it. It reaches the later refusal, that Windows Installer cannot
        // open it.
        vexatest::writeFile(dir / "hollow.msi", vexatest::compoundFile(0x84));
        // The class byte 06 is none of 82, 84 and 86, which makes this a compound file that is
        // neither transform, database nor patch.
        vexatest::writeFile(dir / "letter.doc", vexatest::compoundFile(0x06));
        std::vector<uint8_t> dos = vexatest::randomBytes(400, 5);
        // Only the first two bytes are set. The offset at 0x3C, which writeProgram points at a PE
        // signature, stays random here and leads to none.
        dos[0] = 'M', dos[1] = 'Z';
        vexatest::writeFile(dir / "dos.exe", dos);
        const Outcome outcome = build(dir, c.keys);
        EXPECT_EQ(outcome.exit, 1) << c.name;
        // Only the start of the message is compared, so text after the expected part is allowed.
        EXPECT_EQ(withoutPlace(dir, outcome.err).rfind(c.expected, 0), 0u) << c.name << ": " << outcome.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << c.name;
    }
}

TEST(VexapackPackage, VersionsAndLanguageEntriesAreChecked) {
    struct Case {
        const char* key;
        std::string value;
        std::string expected;   // empty: accepted
    };
    // Both endings begin with the quote that closes the value, so a row's text is the key, an
    // opening quote and the value, as in ProductVersion: "256.0.0, followed by the ending.
    const std::string version = "\" is not a Windows Installer product version: major.minor.build, major and minor "
                                "at most 255, build at most 65535";
    const std::string entry = "\" is not a language entry: a name, then one or more LANGIDs from 1 to 65535, each "
                              "after a comma (\"Deutsch,1031,2055\")";
    // The version rows sit on the limits: 255.255.65535 is accepted, and one more in any of its
    // fields is refused. One field is enough and five are too many. Among the entries, a semicolon
    // between LANGIDs is accepted as well as a comma.
    const Case cases[] = {
        {"ProductVersion", "1", ""},
        {"ProductVersion", "255.255.65535", ""},
        {"ProductVersion", "256.0.0", "ProductVersion: \"256.0.0" + version},
        {"ProductVersion", "1.256.0", "ProductVersion: \"1.256.0" + version},
        {"ProductVersion", "1.0.65536", "ProductVersion: \"1.0.65536" + version},
        {"ProductVersion", "1.0.0.0.0", "ProductVersion: \"1.0.0.0.0" + version},
        {"ProductVersion", "1..0", "ProductVersion: \"1..0" + version},
        {"ProductVersion", "v1.0", "ProductVersion: \"v1.0" + version},
        {"Language1", "Deutsch,1031;2055,3079", ""},
        {"Language1", "Deutsch", "Language1: \"Deutsch" + entry},
        {"Language1", "Deutsch,", "Language1: \"Deutsch," + entry},
        {"Language1", ",1031", "Language1: \",1031" + entry},
        {"Language1", "Deutsch,0", "Language1: \"Deutsch,0" + entry},
        {"Language1", "Deutsch,65536", "Language1: \"Deutsch,65536" + entry},
        {"Language1", "Deutsch,de-DE", "Language1: \"Deutsch,de-DE" + entry},
        {"VexaInitLangDefault", "English", "VexaInitLangDefault: \"English" + entry},
        {"CodePage", "437", "CodePage: 437 is not a code page that vexapack converts to (1252, 1250, 1251, 1253, "
                            "1254, 1255, 1256, 1257, 1258, 874, 932, 936, 949, 950)"},
    };
    for (const Case& c : cases) {
        vexatest::Scratch dir;
        vexatest::writeTransform(dir / "de.mst");
        // PackageLocation packs no database, so the versions tried here are checked for their form
        // and never compared with a package's.
        Keys keys = {{"ProductCode", kCode}, {"ProductVersion", "1.0"}, {"PackageLocation", "C:\\p.msi"},
                     {"TransformFile1", "de.mst"}};
        // Each key must end up in the list once. Language1 is left out when it is the key under
        // test and is then added below with the row's value; ProductVersion is replaced in place;
        // VexaInitLangDefault and CodePage are appended.
        if (std::string(c.key) != "Language1") keys.emplace_back("Language1", "Deutsch,1031");
        bool replaced = false;
        for (auto& [key, value] : keys)
            if (key == c.key) value = c.value, replaced = true;
        if (!replaced) keys.emplace_back(c.key, c.value);
        const Outcome outcome = build(dir, keys);
        if (c.expected.empty()) {
            EXPECT_EQ(outcome.exit, 0) << c.key << "=" << c.value << ": " << outcome.err;
            continue;
        }
        EXPECT_EQ(outcome.exit, 1) << c.key << "=" << c.value;
        EXPECT_EQ(withoutPlace(dir, outcome.err), c.expected + "\n") << c.key << "=" << c.value;
    }
}

// Four fields lie between the three that Windows Installer compares and the five refused above:
// the build succeeds, and the author is told through the error stream.
TEST(VexapackPackage, AFourthVersionFieldIsKeptWithAWarning) {
    vexatest::Scratch dir;
    const Outcome outcome = build(dir, {{"ProductCode", kCode}, {"ProductVersion", "1.2.3.4"},
                                        {"PackageLocation", "C:\\p.msi"}});
    EXPECT_EQ(outcome.exit, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("warning: ProductVersion: \"1.2.3.4\": Windows Installer ignores the fourth field"),
              std::string::npos)
        << outcome.err;
}

}  // namespace
