// vexapack as CI sees it: messages with file and line, warnings and
// --strict, exit codes, check, guarded outputs, the INI file's encodings,
// and extract's setup.ini rebuilding the same bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "cli/commands.h"
#include "text/ini_file.h"
#include "vexapack_msi_fixture.h"
#include "vexapack_run.h"

namespace {

using vexatest::Outcome;
using vexatest::vexapack;

// A scratch folder with a stub, a package and an INI file written as given.
struct Project {
    // Destroyed together with the Project, so a path taken from it is of use only while that
    // Project lives.
    vexatest::Scratch dir;
    Project() {
        // These three files are the least a build here needs. INI bodies name them without a
        // folder, because such names are looked up beside the INI file, as the expected
        // "DIR/de.mst: no such file" further down shows.
        vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
        vexatest::writeMsi(dir / "p.msi", {}, 5000, 3);
        vexatest::writeTransform(dir / "t.mst");
    }
    // Writes the body in binary mode, so line ends and byte sequences reach the parser as the test
    // spelled them. A second call with the same name replaces the first file. The full path is
    // returned because messages begin with the path as it was given on the command line.
    std::string ini(const std::string& body, const std::string& name = "setup.ini") const {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is handed out.
        std::ofstream(dir / name, std::ios::binary) << body;
        return (dir / name).string();
    }
    // Runs the build command into a fixed setup.exe in the scratch folder, with the extra options
    // last. The stub goes in as the second argument of vexapack() and not as --stub; a build run
    // without either ends with "built without a stub".
    Outcome build(const std::string& ini, std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{"build", ini, "-o", (dir / "setup.exe").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return vexapack(arguments, dir / "stub.exe");
    }
};

const std::string kHead =
    "[VexaInstaller]\n"                                      // line 1
    "ProductCode={6A1B2C3D-0000-4000-8000-0000000000C1}\n"   // line 2
    "ProductVersion=1.0\n"                                   // line 3
    "PackageFile=p.msi\n";                                   // line 4

// Takes each case through four runs: a plain build that warns and still writes, a quiet build, a
// strict build that must write nothing, and a strict check. The setup is removed between the
// builds so that its presence tells about the latest run only.
TEST(VexapackDiagnostics, WarningsNameFileAndLineAndStrictMakesThemErrors) {
    struct Case {
        const char* lines;      // from line 5 on
        // Starts with the line number, so the test can put the INI path and a colon in front and
        // compare the whole message.
        const char* warning;    // the whole line after "<ini>:"
    };
    const Case cases[] = {
        {"ProductNmae=x\n", "5: warning: ProductNmae: not a key of vexapack; ignored (did you mean ProductName?)"},
        {"Languag2=x\n", "5: warning: Languag2: not a key of vexapack; ignored (did you mean Language2?)"},
        {"Frobnicate=1\n", "5: warning: Frobnicate: not a key of vexapack; ignored"},
        {"CmdLine=/qb\ncmdline=/qn\n",
         "6: warning: cmdline: given again (first on line 5); the first value is used, this one is ignored"},
        {"Language1=De,1031\nTransformFile1=t.mst\nLanguage3=Fr,1036\n",
         "7: warning: Language3: ignored; there is no Language2, and the languages end at the first missing number"},
        {"Language2=Fr,1036\n",
         "5: warning: Language2: ignored; there is no Language1, and the languages end at the first missing number"},
        {"LanguageFile4=x.mst\n", "5: warning: LanguageFile4: ignored; there is no Language4"},
        {"Language01=De,1031\n", "5: warning: Language01: ignored; numbered keys count from 1, without leading zeros"},
        {"# a note\n",
         "5: warning: '#' starts no comment in an INI file; the line has no '=' and is skipped (comments start "
         "with ';')"},
        {"#CmdLine=/qn\n",
         "5: warning: '#' starts no comment in an INI file; the line is read as key \"#CmdLine\", which is no key "
         "of vexapack (comments start with ';')"},
        {"CmdLine=/qb ; quiet\n",
         "5: warning: CmdLine: the value holds \"; quiet\"; a comment after a value is part of the value (put "
         "comments on lines of their own, starting with ';')"},
        {"CmdLine /qb\n", "5: warning: no '=' in this line; it is skipped"},
        {"Remove Previous=1\n",
         "5: warning: Remove Previous: the side configuration file's key has no place in a payload and is ignored"},
    };
    for (const Case& c : cases) {
        Project project;
        const std::string ini = project.ini(kHead + c.lines);
        Outcome warned = project.build(ini);
        EXPECT_EQ(warned.exit, 0) << c.lines << warned.err;
        // Compared as a whole, so a case fails if its lines cause a second warning or any other
        // output on the error stream.
        EXPECT_EQ(warned.err, ini + ":" + c.warning + "\n") << c.lines;
        EXPECT_TRUE(std::filesystem::exists(project.dir / "setup.exe")) << c.lines;
        std::filesystem::remove(project.dir / "setup.exe");

        // Only the text is silenced by -q. The setup is still written, which is why it is removed
        // again before the strict build.
        EXPECT_EQ(project.build(ini, {"-q"}).err, "") << c.lines;
        std::filesystem::remove(project.dir / "setup.exe");
        Outcome strict = project.build(ini, {"--strict"});
        EXPECT_EQ(strict.exit, 1) << c.lines;
        std::string error = ini + ":" + c.warning;
        // The text ": warning: " is 11 characters long, so "5: warning: Languag2: ..." becomes "5:
        // error: Languag2: ..." with the rest of the message unchanged.
        error.replace(error.find(": warning: "), 11, ": error: ");
        // The summary counts one warning, so this line too relies on each case causing exactly
        // one.
        EXPECT_EQ(strict.err, error + "\nvexapack: --strict: 1 warning is an error; nothing written\n") << c.lines;
        // Means something only because the setup of the earlier builds was removed above.
        EXPECT_FALSE(std::filesystem::exists(project.dir / "setup.exe")) << c.lines;
        // With -q nothing need be printed, yet --strict must still decide the exit code.
        EXPECT_EQ(vexapack({"check", ini, "--strict", "-q"}, project.dir / "stub.exe").exit, 1) << c.lines;
    }
}

// Checks that build and check stop with the same single message and exit code 1 for mistakes in
// the INI file's content. Mistakes on the command line end with 2 instead.
TEST(VexapackDiagnostics, ErrorsNameFileAndLine) {
    struct Case {
        // A std::string and not a pointer, because one case puts its line together at run time:
        // 255 times 'a', one byte more than fits.
        std::string lines;   // from line 5 on
        // Begins with the colon after the path. "DIR/" stands for the scratch folder, whose name
        // is known only when the case runs.
        const char* error;   // after "<ini>"
    };
    const Case cases[] = {
        {"ExpectedFileSize=yes\n", ":5: ExpectedFileSize: \"yes\" is not 0 or 1"},
        {"CharSize=300\n", ":5: CharSize: \"300\" is not a whole number from 1 to 127"},
        {"\nRuntimeVersion=2.x\n",
         ":6: RuntimeVersion: \"2.x\" is not a version of one to four numbers from 0 to 65535 separated by dots"},
        {"CmdLine=" + std::string(255, 'a') + "\n", ":5: CmdLine: 255 bytes, at most 254 fit"},
        {"Language1=De,1031\n", ":5: TransformFile1: missing; Language1 needs its transform"},
        {"Language1=De,1031\nTransformFile1=de.mst\n", ":6: TransformFile1: DIR/de.mst: no such file"},
        {"PackageLocation=\\\\s\\p.msi\n", ":4: PackageFile, PackageLocation: pack the package or name its "
                                           "location, not both"},
    };
    for (const Case& c : cases) {
        Project project;
        const std::string ini = project.ini(kHead + c.lines);
        Outcome run = project.build(ini);
        std::string expected = ini + c.error + "\n";
        // Appending an empty name to the folder gives its path with a closing slash, so all four
        // characters of "DIR/" are replaced, slash included.
        const size_t dir = expected.find("DIR/");
        if (dir != std::string::npos) expected.replace(dir, 4, (project.dir / "").string());
        EXPECT_EQ(run.exit, 1) << c.lines;
        EXPECT_EQ(run.err, expected) << c.lines;
        // No stub or output problem is involved, so check has to find the same mistake and word it
        // identically.
        EXPECT_EQ(vexapack({"check", ini}, project.dir / "stub.exe").err, expected) << c.lines;
    }
    Project project;
    // A key that is absent has no line to point to, so the message carries the file name alone,
    // without a number.
    const std::string missing = project.ini("[VexaInstaller]\nProductVersion=1\nPackageFile=p.msi\n");
    EXPECT_EQ(project.build(missing).err, missing + ": ProductCode: missing; the launcher needs the product code\n");
}

// Everything but the arguments is in order here: the INI file is valid and the stub is supplied.
// An exit code of 2 therefore comes from the command line alone.
TEST(VexapackCommandLine, UsageMistakesExitWithTwo) {
    Project project;
    const std::string ini = project.ini(kHead);
    const std::string out = (project.dir / "o.exe").string();
    struct Case {
        std::vector<std::string> arguments;
        // The text between "vexapack: " and the pointer to --help, which the loop adds.
        std::string message;
    };
    // Options are named in the message as they were typed: -o and --output are one option, and the
    // second spelling is the one reported as given twice. Two INI files get the same message as
    // none, since build takes exactly one.
    const Case cases[] = {
        {{"frobnicate"}, "frobnicate: unknown command"},
        {{"build", ini}, "build needs -o setup.exe"},
        {{"build", "-o", out}, "build needs SETUP.ini"},
        {{"build", ini, ini, "-o", out}, "build needs SETUP.ini"},
        {{"build", ini, "-o"}, "-o: a value must follow"},
        {{"build", ini, "-o", out, "--bogus"}, "--bogus: unknown option"},
        {{"build", ini, "-o", out, "--json"}, "--json: not an option of build"},
        {{"build", ini, "-o", out, "--strict=yes"}, "--strict: takes no value"},
        {{"build", ini, "-o", out, "--output", out}, "--output: given twice"},
        {{"check", ini, "-o", out}, "-o: not an option of check"},
        {{"inspect"}, "inspect needs setup.exe"},
        {{"inspect", out, "--password", "a", "--password-file", ini}, "--password, --password-file: give one of them"},
        {{"extract", out}, "extract needs setup.exe and DIR"},
    };
    for (const Case& c : cases) {
        Outcome run = vexapack(c.arguments, project.dir / "stub.exe");
        EXPECT_EQ(run.exit, 2) << c.message;
        EXPECT_EQ(run.err, "vexapack: " + c.message + " (see vexapack --help)\n");
    }
    // Run without the second argument, so neither the test's stub nor a --stub option is there to
    // build on. This counts as a usage mistake, hence 2.
    Outcome noStub = vexapack({"build", ini, "-o", out});
    EXPECT_EQ(noStub.exit, 2);
    EXPECT_NE(noStub.err.find("built without a stub; name one with --stub"), std::string::npos) << noStub.err;

    Outcome version = vexapack({"--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out, std::string("vexapack ") + vexapack::vexapackVersion() + "\n");
    EXPECT_EQ(vexapack({}).exit, 2);

    // --name=value as well as --name value.
    Outcome joined = vexapack({"build", ini, "--output=" + out, "--stub=" + (project.dir / "stub.exe").string()});
    EXPECT_EQ(joined.exit, 0) << joined.err;
    // The same size that check predicts for this INI file in the test below.
    EXPECT_EQ(joined.out, out + ": 16384 bytes\n");
    // Options may stand before the INI file as well as after it. The output already exists from
    // the run before, so this also covers replacing a regular file.
    Outcome quiet = vexapack({"build", "--quiet", ini, "-o", out, "--stub", (project.dir / "stub.exe").string()});
    EXPECT_EQ(quiet.exit, 0);
    // Joined so that one comparison shows both streams to be empty.
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// Covers a sound project, a signed stub and an unreadable package in turn. The stub file is
// rewritten between them, so the order of the steps matters.
TEST(VexapackCheck, ChecksEverythingAndWritesNothing) {
    Project project;
    const std::string ini = project.ini(kHead);
    // Taken after the INI file is written, so that the only files that could be added are those of
    // the check itself.
    const auto before = project.dir.names();
    Outcome ok = vexapack({"check", ini}, project.dir / "stub.exe");
    EXPECT_EQ(ok.exit, 0) << ok.err;
    EXPECT_EQ(ok.out, ini + ": ok; the setup would take 16384 bytes\n");
    // Compares the number of entries: a setup or a temporary file left behind would raise it.
    EXPECT_EQ(project.dir.names().size(), before.size());

    // Replaces the stub with one that has a security entry of non-zero size, which is what makes
    // vexapack call it signed and refuse it.
    vexatest::writeFile(project.dir / "stub.exe", vexatest::makeStub({.securitySize = 100}));
    Outcome signedStub = vexapack({"check", ini}, project.dir / "stub.exe");
    EXPECT_EQ(signedStub.exit, 1);
    EXPECT_NE(signedStub.err.find("it is signed"), std::string::npos) << signedStub.err;

    // With mode 0 the file still exists but cannot be opened by an ordinary user, which is a
    // different failure from a missing file.
    chmod((project.dir / "p.msi").c_str(), 0);
    if (geteuid() != 0) {   // root reads it anyway
        // Puts the unsigned stub back. With the signed one still in place the run could fail for
        // that reason and not for the package.
        vexatest::writeFile(project.dir / "stub.exe", vexatest::makeStub());
        Outcome unreadable = vexapack({"check", ini}, project.dir / "stub.exe");
        EXPECT_EQ(unreadable.exit, 1);
        EXPECT_NE(unreadable.err.find(":4: PackageFile: "), std::string::npos) << unreadable.err;
    }
}

// Tries outputs that must be refused, then checks that none of the targets was changed by the
// attempts.
TEST(VexapackOutput, RefusesDevicesFifosFoldersAndInputs) {
    Project project;
    const std::string ini = project.ini(kHead);
    // Opening a FIFO for writing waits until a reader comes, and none does here. The output has to
    // be examined before it is opened, or this case would hang.
    ASSERT_EQ(mkfifo((project.dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(project.dir / "folder");
    // A second name for the same file. Comparing paths would not notice it, so the refusal depends
    // on comparing the files themselves.
    std::filesystem::create_hard_link(project.dir / "p.msi", project.dir / "p-link.msi");
    const auto package = vexatest::readFile(project.dir / "p.msi");
    const auto stub = vexatest::readFile(project.dir / "stub.exe");
    struct Case {
        std::string output, message;
    };
    // Messages are given in part where the rest depends on the scratch folder. The two package
    // cases reach p.msi by a hard link and by a detour through "folder/..", and both must be
    // traced back to the PackageFile line of the INI file.
    const Case cases[] = {
        {"/dev/null", "/dev/null: is a device; the output must be a new or a regular file"},
        {(project.dir / "fifo").string(), "fifo: is a FIFO"},
        {(project.dir / "folder").string(), "folder: is a folder"},
        {(project.dir / "folder/").string(), "folder/: is a folder"},
        {ini, ini + ": is the INI file; vexapack does not overwrite its inputs"},
        {(project.dir / "stub.exe").string(), "stub.exe: is the stub;"},
        {(project.dir / "p-link.msi").string(),
         "p-link.msi: is the file of PackageFile (" + ini + ":4) (" + (project.dir / "p.msi").string() + ")"},
        {(project.dir / "folder/../p.msi").string(), "is the file of PackageFile"},
    };
    for (const Case& c : cases) {
        Outcome run = vexapack({"build", ini, "-o", c.output}, project.dir / "stub.exe");
        EXPECT_EQ(run.exit, 1) << c.output;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Checked after all the cases, so damage done by any one of them shows up here.
    EXPECT_EQ(vexatest::readFile(project.dir / "p.msi"), package);
    EXPECT_EQ(vexatest::readFile(project.dir / "stub.exe"), stub);
    // A build that put a new file in place of its output could, run as root, turn the device into
    // a regular file. It must still be a character device.
    struct stat info = {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_TRUE(std::filesystem::is_fifo(project.dir / "fifo"));
    // Nothing may be left inside the folder either, such as a temporary file or a setup.exe.
    EXPECT_TRUE(std::filesystem::is_empty(project.dir / "folder"));
}

// Feeds one text to the parser in four encodings and expects the same UTF-8 values and line
// numbers from each, then tries an 8-bit file and broken input.
TEST(VexapackIniEncoding, Utf16AndUtf8ReadAlike) {
    const std::string text = "[VexaInstaller]\r\nProductName=Caf\xC3\xA9 \xF0\x9F\x98\x80\r\nCmdLine=/qb\r\n";
    // Makes the byte order mark and the two orders of bytes without help from the parser's own
    // conversion, so a mistake there cannot cancel itself out.
    auto utf16 = [&](bool bigEndian) {
        // The same text, encoded by hand: é is U+00E9, the emoji U+1F600 a surrogate pair.
        std::u16string units = u"[VexaInstaller]\r\nProductName=Caf\u00E9 \U0001F600\r\nCmdLine=/qb\r\n";
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : units) {
            char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            // U+00E9 becomes 00 E9 or E9 00, and U+1F600, stored as the units D83D and DE00,
            // becomes D8 3D DE 00 or 3D D8 00 DE. The braces build a string of exactly two
            // characters, so zero bytes are kept.
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    struct Case {
        std::string bytes;
        vexapack::IniEncoding encoding;
    };
    const Case cases[] = {
        {text, vexapack::IniEncoding::Utf8},
        {"\xEF\xBB\xBF" + text, vexapack::IniEncoding::Utf8WithMark},
        {utf16(false), vexapack::IniEncoding::Utf16LittleEndian},
        {utf16(true), vexapack::IniEncoding::Utf16BigEndian},
    };
    for (const Case& c : cases) {
        const auto ini = vexapack::IniSection::parse(c.bytes, "VexaInstaller");
        EXPECT_EQ(ini.encoding(), c.encoding);
        EXPECT_EQ(ini.text("ProductName"), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
        EXPECT_EQ(ini.line("CmdLine"), 3);
    }
    // An older 8-bit file keeps its bytes.
    const auto latin1 = vexapack::IniSection::parse("[VexaInstaller]\nProductName=Caf\xE9\n", "VexaInstaller");
    // The byte E9 would open a three-byte sequence in UTF-8, but a line feed follows, so the text
    // is not valid UTF-8 and is taken as 8-bit.
    EXPECT_EQ(latin1.encoding(), vexapack::IniEncoding::EightBit);
    EXPECT_EQ(latin1.text("ProductName"), "Caf\xE9");

    struct Broken {
        std::string bytes, message;
    };
    const Broken broken[] = {
        {std::string("[VexaInstaller]\nA=1\n\0B\0", 26), "x.ini:3: a NUL byte; is this UTF-16 without a byte order mark?"},
        {std::string("\xFF\xFE[\0\n\0\x00\xD8\n\0", 10), "x.ini:2: a broken UTF-16 surrogate pair"},
        {std::string("\xFF\xFE[\0\n", 5), "x.ini: UTF-16 text of an odd number of bytes"},
    };
    for (const Broken& b : broken) {
        try {
            vexapack::IniSection::parse(b.bytes, "VexaInstaller", "x.ini");
            // Reached only when parse returns. It records a failure without throwing, so the
            // handler below does not see it.
            ADD_FAILURE() << b.message;
        } catch (const std::exception& error) {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the message begins with the expected text.
            EXPECT_EQ(std::string(error.what()).rfind(b.message, 0), 0u) << error.what();
        }
    }
}

// Goes round in a circle for each case: build a setup, extract it, build again from the extracted
// setup.ini and compare the bytes. A key that extract drops or writes differently shows up as a
// difference or as a warning.
TEST(VexapackExtract, SetupIniRebuildsTheSameBytes) {
    struct Case {
        const char* name;
        std::string keys;              // after ProductCode and ProductVersion
        std::vector<std::string> extractOptions;
    };
    // Each case covers another part of what a setup can store. The locked one is built with "Open
    // Sesame" and extracted with "OPEN SESAME", so the case of the password's letters must not
    // matter, and the rebuild must still give the same bytes.
    const Case cases[] = {
        {"package only", "PackageFile=files/p.msi\n", {}},
        {"everything of Windows Installer mode",
         "ProductName=  Spaced  Name  \nPackageFile=files/p.msi\nPackageFileName=PRODUCT.TMP\n"
         "CmdLine=\"/qb \"\"X\"\"\"\nDelayReboot=3\nExpectedFileSize=0\nRuntimeUpdateVersion=3.1.4000.2435\n"
         "Runtime9XFile=9x.exe\nRuntimeNT=nt.exe\nCharFont=\nCharSet=204\nCharSize=11\nVexaInitLangAlwaysPrompt=1\n"
         "VexaInitPrefix=\nVexaInitSuffix=' Setup'\nAdminError=Admins only\nExistError=%s %s; %s %s? %s\n"
         "CRCError='quoted'\nVexaInitLangPrompt=Pick one\nVexaInitLangDefault=English,1033\n"
         "Language1=Deutsch,1031\nTransformFile1=de.mst\nLanguage2=\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9,1049\n"
         "LanguageFile2=fr.mst\n"
         "Password=Open Sesame\n",
         {"--password", "OPEN SESAME"}},
        {".NET mode with a transform as the package and a URL",
         "PackageFile=t.mst\nTransformMSI=product.msi\nRuntimeDotNetUrl=http://h/dotnetfx.exe\n"
         "RuntimeSizeDotNet=23000000\nRuntimeDotNetUpdateFile=nt.exe\n",
         {}},
        {"the options record: a pin, the log and InstallerExitCode",
         "PackageFile=files/p.msi\nRuntimeNTUrl=http://h/instmsiw.exe\nRuntimeSizeNT=1000000\n"
         "RuntimeNTSha256=BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n"
         "Log=0\nLogFolder=D:\\Setup Logs\nInstallerExitCode=1\n",
         {}},
        {"external package", "PackageLocation=\\\\server\\share\\p.msi\nMinVerMessage=old\n", {}},
        {"launcher texts for every language and per language, each in its code page",
         "PackageFile=files/p.msi\nVexaInitLangDefault=English,1033\nLanguage1=Deutsch,1031\nTransformFile1=de.mst\n"
         "Language2=Polski,1045\nTransformFile2=fr.mst\nVexaInitCaption=Contoso Setup\n"
         "VexaInitProgressText=Extracting...\nVexaInitProgressText1=Entpacken \xC3\xBC\xC3\x9F...\n"
         "VexaInitProgressText2=Wypakowywanie plik\xC3\xB3w \xC5\x82\xC4\x85...\nVexaInitDownloadText=Downloading\n"
         "VexaPasswordCaption2=Has\xC5\x82o\nVexaPasswordPrompt=Password?\nVexaPasswordWrong1=Falsch\n"
         "VexaInitLangCaption=Language\nVexaInitLangOk=Next\nVexaInitLangCancel2=Anuluj\n",
         {}},
    };
    for (const Case& c : cases) {
        Project project;
        // Has to exist before the package is written into it; most cases name the package by this
        // subfolder.
        std::filesystem::create_directories(project.dir / "files");
        vexatest::writeMsi(project.dir / "files/p.msi", {}, 70001, 4);
        vexatest::writeProgram(project.dir / "9x.exe", 0, 5);
        vexatest::writeProgram(project.dir / "nt.exe", 999, 6);
        vexatest::writeTransform(project.dir / "de.mst", 65536, 7);
        vexatest::writeTransform(project.dir / "fr.mst", 0, 8);
        vexatest::writeTransform(project.dir / "t.mst", 1100, 9);   // replaces the Project's
        const std::string ini = project.ini(
            "[VexaInstaller]\nProductCode={6A1B2C3D-0000-4000-8000-0000000000C2}\nProductVersion=2.0\n" + c.keys);
        const std::string setup = (project.dir / "setup.exe").string();
        Outcome built = project.build(ini);
        // The steps that follow need the setup, so a failure ends the whole test and the remaining
        // cases do not run.
        ASSERT_EQ(built.exit, 0) << c.name << built.err;

        std::vector<std::string> extract{"extract", setup, (project.dir / "x").string()};
        extract.insert(extract.end(), c.extractOptions.begin(), c.extractOptions.end());
        Outcome extracted = vexapack(extract);
        ASSERT_EQ(extracted.exit, 0) << c.name << extracted.err;
        // The note names the extracted setup itself as the stub, and the first pass of the loop
        // below follows that advice.
        EXPECT_NE(extracted.err.find("makes the same bytes again with --stub " + setup), std::string::npos)
            << c.name << extracted.err;

        // The original serves as the stub; a plain stub alike gives the same bytes too.
        for (const std::filesystem::path& stub : {std::filesystem::path(setup), project.dir / "stub.exe"}) {
            Outcome again = vexapack({"build", (project.dir / "x/setup.ini").string(), "-o",
                                  (project.dir / "again.exe").string(), "--stub", stub.string()});
            ASSERT_EQ(again.exit, 0) << c.name << again.err;
            // Nothing at all may be reported, so the setup.ini that extract writes must not cause
            // a single warning.
            EXPECT_EQ(again.err, "") << c.name;
            // On the second pass again.exe is replaced, so the comparison is with the build from
            // the plain stub.
            EXPECT_EQ(vexatest::readFile(project.dir / "again.exe"), vexatest::readFile(setup)) << c.name;
        }
    }
}

TEST(VexapackExtract, NamesThePackageSafelyAndSaysWhatIsLocked) {
    Project project;
    // The stored name differs from extract's own setup.ini only in the case of its letters, which
    // is the same file name on Windows.
    const std::string ini = project.ini(kHead + "PackageFileName=SETUP.INI\nPassword=pw\n");
    const std::string setup = (project.dir / "setup.exe").string();
    ASSERT_EQ(project.build(ini).exit, 0);

    Outcome locked = vexapack({"extract", setup, (project.dir / "x").string()});
    EXPECT_EQ(locked.exit, 1);
    EXPECT_NE(locked.err.find("the payload is locked; give its password"), std::string::npos) << locked.err;
    // The refusal comes before the folder is made, so the next extract starts without leftovers.
    EXPECT_FALSE(std::filesystem::exists(project.dir / "x"));

    // A package named like the setup.ini beside it goes under the plain name.
    Outcome extracted = vexapack({"extract", setup, (project.dir / "x").string(), "--password=pw"});
    ASSERT_EQ(extracted.exit, 0) << extracted.err;
    EXPECT_EQ(vexatest::readFile(project.dir / "x/package.msi"), vexatest::readFile(project.dir / "p.msi"));
    const auto text = vexatest::readFile(project.dir / "x/setup.ini");
    const std::string written(text.begin(), text.end());
    // The two names are kept apart: PackageFile points to the file as extracted, while
    // PackageFileName still holds the stored name, so a rebuild stores SETUP.INI again.
    EXPECT_NE(written.find("PackageFile=package.msi\r\nPackageFileName=SETUP.INI\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Password=pw\r\n"), std::string::npos) << written;
}

// A block that vexapack would not write (here: a reserved word set) cannot
// come back from setup.ini, and extract says so even with -q.
TEST(VexapackExtract, SaysWhenTheBytesWouldNotComeBack) {
    Project project;
    ASSERT_EQ(project.build(project.ini(kHead)).exit, 0);
    std::vector<uint8_t> bytes = vexatest::readFile(project.dir / "setup.exe");
    // Sets the word with index 7, counted from 0, of the block at byte 8192, which is byte 8220 of
    // the file.
    vexatest::put32(bytes, 8192 + 4 * 7, 1);
    vexatest::writeFile(project.dir / "other.exe", bytes);
    Outcome extracted = vexapack({"extract", (project.dir / "other.exe").string(), (project.dir / "x").string(), "-q"});
    // The files were extracted all the same, so the difference is only a note and the exit code
    // stays 0.
    EXPECT_EQ(extracted.exit, 0) << extracted.err;
    EXPECT_EQ(extracted.out, "");
    EXPECT_NE(extracted.err.find("setup.ini does not rebuild the same bytes: the configuration block differs"),
              std::string::npos)
        << extracted.err;
}

// Where the kernel cannot copy between the files (here: another file
// system), the build reads and writes the streams itself, to the same bytes.
TEST(VexapackOutput, TheSameBytesWhereTheKernelCannotCopy) {
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    Project project;
    // Replaces the package of 5000 with one of 3 << 20, which is 3145728. It must happen before
    // both builds, as they have to pack the same file.
    vexatest::writeMsi(project.dir / "p.msi", {}, 3 << 20, 11);
    const std::string ini = project.ini(kHead);
    ASSERT_EQ(project.build(ini).exit, 0);
    // The process number keeps test runs that go on at the same time from writing to one file.
    const std::filesystem::path elsewhere = "/dev/shm/vexapack-test-" + std::to_string(getpid()) + ".exe";
    Outcome built = vexapack({"build", ini, "-o", elsewhere.string()}, project.dir / "stub.exe");
    // An EXPECT and not an ASSERT, so that a failed build still gets to the removal below. The
    // file lies outside the scratch folder and is not cleaned up with it.
    EXPECT_EQ(built.exit, 0) << built.err;
    EXPECT_EQ(vexatest::readFile(elsewhere), vexatest::readFile(project.dir / "setup.exe"));
    std::filesystem::remove(elsewhere);
}

// The launcher's file with one stored text overwritten in place by another
// of the same length.
void overwrite(const std::filesystem::path& file, const std::string& stored, const std::string& replacement) {
    std::vector<uint8_t> bytes = vexatest::readFile(file);
    const std::string text(bytes.begin(), bytes.end());
    // Finds the first occurrence only, so the stored text must not appear earlier in the file for
    // another reason.
    const size_t at = text.find(stored);
    // An ASSERT in a helper leaves only the helper. The caller goes on with the unchanged file and
    // then fails on its own expectations.
    ASSERT_NE(at, std::string::npos) << stored;
    // A different length would move everything behind the text, and the offsets in the file would
    // no longer fit.
    ASSERT_EQ(stored.size(), replacement.size());
    std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    vexatest::writeFile(file, bytes);
}

// Stored names reach extract's notes and listing escaped, as inspect shows
// them: an escape sequence, BEL and a line break are shown, not obeyed.
TEST(VexapackExtract, EscapesStoredNamesInItsNotesAndListing) {
    struct Case {
        const char* name;
        std::string stored, hostile;
        std::string shown;   // in the notes or the listing
    };
    // Each replacement is as long as the stored text: "PRODUCT.TMP" has 11 characters, as has ESC
    // "[2J" BEL CR LF ".TMP". In the expected text ESC appears as \033 and DEL as \177, both in
    // octal, and the others as \a, \r and \n.
    const Case cases[] = {
        {"the package's name", "PRODUCT.TMP", "\x1b[2J\a\r\n.TMP", "the package's name \"\\033[2J\\a\\r\\n.TMP\""},
        {"the caption", "Vexa Installation", "\x1b]0;x\a\r\nPwned....", "the caption \"Start \\033]0;x\\a\\r\\nPwned...."},
        {"a plain name with DEL", "PRODUCT.TMP", "PRO\x7fUCT.TMP", "PRO\\177UCT.TMP\n"},
    };
    for (const Case& c : cases) {
        Project project;
        const std::string setup = (project.dir / "setup.exe").string();
        // The quotes around the prefix keep its trailing space, which the expected caption "Start
        // \033..." relies on.
        ASSERT_EQ(project.build(project.ini(kHead + "PackageFileName=PRODUCT.TMP\nVexaInitPrefix=\"Start \"\n")).exit, 0);
        overwrite(setup, c.stored, c.hostile);
        Outcome extracted = vexapack({"extract", setup, (project.dir / "x").string()});
        EXPECT_EQ(extracted.exit, 0) << c.name << extracted.err;
        const std::string shown = extracted.out + extracted.err;
        EXPECT_NE(shown.find(c.shown), std::string::npos) << c.name << "\n" << shown;
        // The line feed is not in this set, because the notes and the listing end their own lines
        // with it.
        EXPECT_EQ(shown.find_first_of("\x1b\a\r\x7f"), std::string::npos) << c.name << "\n" << shown;
    }
}

// A launcher text that the launcher skips or never shows is damage, as a
// bad stream is: inspect names it and ends with 1.
TEST(VexapackInspect, ReportsADamagedLauncherText) {
    struct Case {
        const char* name;
        // May be negative, to reach the bytes stored just in front of the text.
        int offset;          // from the text's first byte
        uint8_t byte;
        const char* problem;
    };
    // The byte right before the text holds the language number, so 2 turns VexaInitLangOk1 into
    // VexaInitLangOk2, while the list has one language. The byte before that tells which text it
    // is. "WEITER" has 6 characters, so offset 6 is its closing NUL.
    const Case cases[] = {
        {"a text the launcher does not know", -2, 0x40, "1 launcher text of the options record is damaged"},
        {"no closing NUL", 6, 'x', "1 launcher text of the options record is damaged"},
        {"a language the list does not have", -1, 2,
         "VexaInitLangOk2: a launcher text for language 2, which the language list does not have"},
    };
    for (const Case& c : cases) {
        Project project;
        const std::string setup = (project.dir / "setup.exe").string();
        ASSERT_EQ(project.build(project.ini(kHead + "Language1=Deutsch,1031\nTransformFile1=t.mst\n"
                                                    "VexaInitLangOk1=WEITER\n")).exit, 0);
        // Shows that the undamaged setup passes, so the 1 expected below comes from the changed
        // byte.
        EXPECT_EQ(vexapack({"inspect", setup}).exit, 0) << c.name;
        std::vector<uint8_t> bytes = vexatest::readFile(setup);
        const std::string text(bytes.begin(), bytes.end());
        const size_t at = text.find("WEITER");
        ASSERT_NE(at, std::string::npos);
        // A negative offset is converted to a large unsigned number, and the sum wraps round to
        // the intended place: with at = 100 and -2 the index is 98.
        bytes[at + c.offset] = c.byte;
        vexatest::writeFile(setup, bytes);
        for (const char* json : {"", "--json"}) {
            std::vector<std::string> arguments{"inspect", setup};
            if (*json) arguments.push_back(json);
            Outcome inspected = vexapack(arguments);
            EXPECT_EQ(inspected.exit, 1) << c.name << json;
            // Both streams are searched, so the test does not fix on which one the plain and the
            // JSON form report the problem.
            EXPECT_NE((inspected.out + inspected.err).find(c.problem), std::string::npos)
                << c.name << json << "\n" << inspected.out << inspected.err;
        }
    }
}

}  // namespace
