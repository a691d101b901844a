// The options record: vexapack writes InstallerExitCode, Log, LogFolder and
// the runtime pins at the end of the section, the launcher's reader finds
// them there, and a setup without them ends as setups always have.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "format/config_block.h"
#include "format/payload_options.h"
#include "format/sha256.h"
#include "vexapack_fixture.h"
#include "vexapack_msi_fixture.h"

namespace {

using vexatest::Scratch;

// Runs the vexapack build command inside the test process and reads the options record back from
// the finished setup with the vexa reader. packWith writes the stub and the INI file into a
// Scratch directory, runs the command and returns its exit code, messages and bytes. Those bytes
// then go through recordOf or optionsOf, which locate the payload section first, because
// readPayloadOptions needs its raw offset and size. Refused builds are judged by exit code and
// message alone, since no bytes are returned for them.
struct Packed {
    int exit = -1;
    std::string err;
    std::vector<uint8_t> bytes;
};

using Keys = std::vector<std::pair<std::string, std::string>>;

// The base keys name an external PackageLocation, so a build needs no MSI file and the extra keys
// alone tell one case from another. Files that the extra keys or the options refer to must already
// lie in the scratch directory.
Packed packWith(Scratch& scratch, const Keys& extra, const std::vector<std::string>& options = {}) {
    vexatest::writeFile(scratch / "stub.exe", vexatest::makeStub());
    Keys keys = {{"ProductCode", "{7D3C5E21-1A2B-4C5D-8E9F-0A1B2C3D4E5F}"}, {"ProductVersion", "1.0"},
                 {"PackageLocation", "\\\\server\\share\\p.msi"}};
    keys.insert(keys.end(), extra.begin(), extra.end());
    auto ini = scratch.writeIni(keys);
    std::ostringstream out, err;
    vexapack::CommandContext context{out, err, scratch / "stub.exe", false};
    Packed packed;
    std::vector<std::string> command = {"build", ini.string(), "-o", (scratch / "setup.exe").string()};
    command.insert(command.end(), options.begin(), options.end());
    packed.exit = vexapack::runCommand(command, context);
    packed.err = err.str();
    // bytes stays empty after a refused build, so callers assert the exit code before they look
    // for a record.
    if (packed.exit == 0) packed.bytes = vexatest::readFile(scratch / "setup.exe");
    return packed;
}

Packed pack(Scratch& scratch, const std::string& installerExitCode) {
    // An empty string leaves the key out of the INI file altogether; it does not write a key with
    // an empty value.
    return packWith(scratch, installerExitCode.empty() ? Keys{} : Keys{{"InstallerExitCode", installerExitCode}});
}

vexa::PayloadOptions recordOf(std::vector<uint8_t>& bytes) {
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    uint8_t probe[vexa::kHeaderProbeSize];
    vexa::PayloadSection section;
    EXPECT_EQ(vexa::locatePayloadSection(source, probe, section), vexa::SectionSearch::Payload);
    vexa::PayloadOptions options;
    vexa::readPayloadOptions(source, section.rawOffset, section.rawSize, options);
    return options;
}

std::string pinText(const vexa::PayloadOptions& options, vexa::RuntimeKind kind) {
    if (!options.hasPin(kind)) return "";
    // Two hex digits for each digest byte and the terminator: 2 * 32 + 1 = 65.
    char hex[2 * vexa::kSha256Size + 1];
    vexa::sha256Hex(options.pins[static_cast<int>(kind)], hex);
    return hex;
}

uint32_t optionsOf(std::vector<uint8_t>& bytes) {
    vexa::MemoryByteSource source(bytes.data(), bytes.size());
    uint8_t probe[vexa::kHeaderProbeSize];
    vexa::PayloadSection section;
    EXPECT_EQ(vexa::locatePayloadSection(source, probe, section), vexa::SectionSearch::Payload);
    // Taken after the section search, which reads from the same source, so the comparison below
    // covers readPayloadOptions alone.
    int64_t before = source.position();
    vexa::PayloadOptions options;
    vexa::readPayloadOptions(source, section.rawOffset, section.rawSize, options);
    const uint32_t flags = options.flags;
    EXPECT_EQ(source.position(), before);   // the shared read position stays
    // The section has to end where the file ends, since the record is looked for at the section's
    // end. The offset is widened first so that the sum is formed in 64 bits.
    EXPECT_EQ(uint64_t{section.rawOffset} + section.rawSize, bytes.size());
    return flags;
}

// An absent key and an explicit 0 must read alike. The flags are compared as a whole, so a stray
// second bit fails the row too.
TEST(OptionsRecord, InstallerExitCodeIsFoundAtTheSectionsEnd) {
    struct Row {
        const char* value;
        uint32_t flags;
    } rows[] = {{"", 0}, {"0", 0}, {"1", vexa::kPassInstallerExitCode}};
    for (const Row& row : rows) {
        Scratch scratch;
        Packed packed = pack(scratch, row.value);
        ASSERT_EQ(packed.exit, 0) << row.value << packed.err;
        EXPECT_EQ(optionsOf(packed.bytes), row.flags) << row.value;
    }
}

TEST(OptionsRecord, AnythingButZeroOrOneIsRefused) {
    for (const char* value : {"2", "yes", "-1"}) {
        Scratch scratch;
        Packed packed = pack(scratch, value);
        EXPECT_NE(packed.exit, 0) << value;
        EXPECT_NE(packed.err.find("InstallerExitCode"), std::string::npos) << value;
    }
}

// sha256("abc"): the copy of the NT runtime that the pin tests put into --pin-from.
constexpr char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// The query shows that --pin-from looks for the copy by the path's last part: instmsiw.exe must be
// found although the URL ends in ?lang=en.
constexpr char kUrl[] = "http://downloads.example/redist/instmsiw.exe?lang=en";

struct PinCase {
    const char* name;
    Keys keys;
    bool pinFrom;        // --pin-from DIR, DIR holding instmsiw.exe = "abc"
    std::string pinNT;   // expected; empty: none
    const char* error;   // expected in the message; null: the build succeeds
};

TEST(OptionsRecord, RuntimePinsFromTheIniFileAndFromPinFrom) {
    // Size 3 agrees with the three bytes of the copy, so the size warning stays out of these
    // cases.
    const Keys download = {{"RuntimeNTUrl", kUrl}, {"RuntimeSizeNT", "3"}};
    auto with = [&](Keys extra) {
        Keys keys = download;
        keys.insert(keys.end(), extra.begin(), extra.end());
        return keys;
    };
    // toupper leaves the digits alone and turns a-f into A-F. The expected pin is still the
    // lower-case kAbc, because pinText formats the stored digest anew.
    const std::string upper = [] { std::string t = kAbc; for (char& c : t) c = static_cast<char>(std::toupper(c)); return t; }();
    // substr(1) drops one digit and leaves 63, which tests the length; adding an x makes it 64
    // characters again, so that row fails on the digit and not on the length. The pin of 64 zeros
    // is well formed and fails only because it contradicts the copy.
    const PinCase cases[] = {
        {"no pin", download, false, "", nullptr},
        {"pin in the INI, either case", with({{"RuntimeNTSha256", upper}}), false, kAbc, nullptr},
        {"--pin-from", download, true, kAbc, nullptr},
        {"--pin-from and an agreeing pin", with({{"RuntimeNTSha256", kAbc}}), true, kAbc, nullptr},
        {"--pin-from and another pin", with({{"RuntimeNTSha256", std::string(64, '0')}}), true, "",
         "RuntimeNTSha256: 0000"},
        {"63 digits", with({{"RuntimeNTSha256", std::string(kAbc).substr(1)}}), false, "",
         "is not a SHA-256: 64 hex digits"},
        {"not hex", with({{"RuntimeNTSha256", std::string(kAbc).substr(1) + "x"}}), false, "",
         "is not a SHA-256: 64 hex digits"},
        {"pin without a URL", {{"Runtime9XSha256", kAbc}}, false, "", "Runtime9XSha256: a pin checks a downloaded runtime"},
        {"--pin-from without the copy", {{"RuntimeNTUrl", "http://h/other.exe"}, {"RuntimeSizeNT", "3"}}, true, "",
         "RuntimeNTUrl: --pin-from: "},
    };
    for (const PinCase& c : cases) {
        Scratch scratch;
        std::filesystem::create_directories(scratch / "copies");
        vexatest::writeFile(scratch / "copies" / "instmsiw.exe", {'a', 'b', 'c'});
        std::vector<std::string> options;
        if (c.pinFrom) options = {"--pin-from", (scratch / "copies").string()};
        Packed packed = packWith(scratch, c.keys, options);
        if (c.error) {
            EXPECT_EQ(packed.exit, 1) << c.name;
            EXPECT_NE(packed.err.find(c.error), std::string::npos) << c.name << ": " << packed.err;
            EXPECT_NE(packed.err.find("setup.ini:"), std::string::npos) << c.name << ": names the line";
            continue;
        }
        ASSERT_EQ(packed.exit, 0) << c.name << packed.err;
        const vexa::PayloadOptions read = recordOf(packed.bytes);
        EXPECT_EQ(pinText(read, vexa::RuntimeKind::RuntimeNT), c.pinNT) << c.name;
        // pinned holds one bit for each RuntimeKind. With the NT bit masked out nothing may be
        // left, so a pin stored for the wrong runtime is caught.
        EXPECT_EQ(read.pinned & ~(1 << static_cast<int>(vexa::RuntimeKind::RuntimeNT)), 0) << c.name;
    }
}

TEST(OptionsRecord, PinFromWarnsAboutASizeThatDiffersFromTheCopy) {
    Scratch scratch;
    std::filesystem::create_directories(scratch / "copies");
    vexatest::writeFile(scratch / "copies" / "instmsiw.exe", {'a', 'b', 'c'});
    // The INI file claims 1000000 bytes and the copy has 3. That is a warning and not a refusal,
    // so the build must still end with 0.
    Packed packed = packWith(scratch, {{"RuntimeNTUrl", kUrl}, {"RuntimeSizeNT", "1000000"}},
                             {"--pin-from", (scratch / "copies").string()});
    ASSERT_EQ(packed.exit, 0) << packed.err;
    EXPECT_NE(packed.err.find("warning: RuntimeSizeNT: 1000000 bytes, but the copy"), std::string::npos) << packed.err;
}

TEST(OptionsRecord, LogSettingsReachThePayload) {
    Scratch scratch;
    Packed packed = packWith(scratch, {{"Log", "0"}, {"LogFolder", "D:\\Setup Logs"}});
    ASSERT_EQ(packed.exit, 0) << packed.err;
    const vexa::PayloadOptions read = recordOf(packed.bytes);
    // The flag is the reverse of the key: Log=0 sets it. Equality also shows that LogFolder adds
    // no flag of its own.
    EXPECT_EQ(read.flags, vexa::kNoRunLog);
    EXPECT_STREQ(read.logFolder, "D:\\Setup Logs");

    Scratch tooLong;
    // 260 is the shortest length that is refused, one byte over the limit.
    Packed refused = packWith(tooLong, {{"LogFolder", std::string(260, 'f')}});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("LogFolder: 260 bytes, at most 259 fit"), std::string::npos) << refused.err;
}

TEST(OptionsRecord, LauncherTextsAreStoredInTheCodePageOfTheirLanguage) {
    Scratch scratch;
    vexatest::writeTransform(scratch / "de.mst");
    vexatest::writeTransform(scratch / "pl.mst");
    // The number after the comma is the Windows language identifier, 1031 for German and 1045 for
    // Polish. It decides the code page: 1252 for the first, 1250 for the second.
    const Keys languages = {{"Language1", "Deutsch,1031"}, {"TransformFile1", "de.mst"},
                            {"Language2", "Polski,1045"}, {"TransformFile2", "pl.mst"}};
    Keys keys = languages;
    // The INI file is UTF-8, and a key's trailing digit ties its text to that Language entry; no
    // digit means language 0. The last literal is split because the e after \x82 would otherwise
    // be read as another hex digit.
    keys.insert(keys.end(), {{"VexaInitProgressText", "Extracting"},
                             {"VexaInitProgressText1", "Entpacken \xC3\xBC"},            // ü
                             {"VexaInitProgressText2", "Wypakowywanie \xC5\x82\xC4\x85"},  // ł ą
                             {"VexaPasswordWrong2", "Z\xC5\x82" "e has\xC5\x82o"}});
    Packed packed = packWith(scratch, keys);
    ASSERT_EQ(packed.exit, 0) << packed.err;
    EXPECT_EQ(packed.err, "") << "a payload's launcher texts are no side-file keys any more";
    const vexa::PayloadOptions read = recordOf(packed.bytes);
    auto text = [&](vexa::LauncherText which, int32_t language) {
        // The lookup returns null where no text is stored, and a std::string must not be built
        // from null.
        const char* found = vexa::launcherText(read, which, language);
        return std::string(found ? found : "(none)");
    };
    EXPECT_EQ(text(vexa::LauncherText::ProgressText, 0), "Extracting");
    EXPECT_EQ(text(vexa::LauncherText::ProgressText, 1), "Entpacken \xFC");       // 1252
    EXPECT_EQ(text(vexa::LauncherText::ProgressText, 2), "Wypakowywanie \xB3\xB9");  // 1250
    EXPECT_EQ(text(vexa::LauncherText::PasswordNotice, 2), "Z\xB3" "e has\xB3o");
    EXPECT_EQ(text(vexa::LauncherText::PasswordNotice, 1), "(none)");

    // U+0142 fits the Polish page 1250 but not 1252, so the letter stored for language 2 above is
    // refused for language 1. The caption is one byte over its limit.
    struct Refusal {
        Keys keys;
        const char* message;
    } refusals[] = {
        {{{"VexaInitProgressText1", "\xC5\x82"}}, "VexaInitProgressText1: \"\xC5\x82\" (U+0142) cannot be shown in code page 1252"},
        {{{"VexaInitCaption", std::string(520, 'c')}}, "VexaInitCaption: 520 bytes, at most 519 fit"},
    };
    for (const Refusal& refusal : refusals) {
        Scratch again;
        // Each build has its own directory, and the Language entries name both transforms, so they
        // are written again.
        vexatest::writeTransform(again / "de.mst");
        vexatest::writeTransform(again / "pl.mst");
        Keys refused = languages;
        refused.insert(refused.end(), refusal.keys.begin(), refusal.keys.end());
        Packed result = packWith(again, refused);
        EXPECT_EQ(result.exit, 1) << refusal.message;
        EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
    }
    Scratch stray;
    // A text for a language that is not defined does not stop the build; it is dropped with a
    // warning.
    Packed warned = packWith(stray, {{"VexaPasswordPrompt3", "no such language"}});
    EXPECT_EQ(warned.exit, 0);
    EXPECT_NE(warned.err.find("VexaPasswordPrompt3: ignored; there is no Language3"), std::string::npos) << warned.err;
}

}  // namespace
