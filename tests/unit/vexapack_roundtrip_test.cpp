// What `vexapack build` writes, read back with the launcher's own reader:
// the section locator, readConfigBlock, and the streams in the
// launcher's order with its CRC and descrambler.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "format/config_block.h"
#include "format/crc32.h"
#include "format/scramble.h"
#include "vexapack_msi_fixture.h"
#include "vexapack_run.h"

namespace {

using vexatest::get32;
using vexatest::Scratch;

// The launcher's reads over the packed file.
class LauncherView {
public:
    // The tables are built once here; stream() needs them for each CRC it computes.
    explicit LauncherView(const std::filesystem::path& file)
        : bytes_(vexatest::readFile(file)), source_(bytes_.data(), bytes_.size()) {
        vexa::buildCrcTables(crc_);
    }

    // Comes first in each test: it fills section_, and readBlock() is handed only the source, so
    // it depends on where this leaves the position. The calls after that read on in file order.
    vexa::SectionSearch locate() {
        uint8_t probe[vexa::kHeaderProbeSize];
        return vexa::locatePayloadSection(source_, probe, section_);
    }
    bool readBlock() { return vexa::readConfigBlock(source_, block_); }

    // Reads a field of the given length and cuts it at its first zero byte, or keeps all of it if
    // there is none. The position moves by the full length either way, so the next read starts at
    // the next field.
    std::string text(uint32_t length) {
        std::string value(length, '\0');
        EXPECT_TRUE(source_.readExact(value.data(), static_cast<int32_t>(length)));
        return value.substr(0, value.find('\0'));
    }
    // A further language entry carries its own length in front, two bytes with the low one first:
    // 0x34 0x12 means 0x1234 bytes of text.
    std::string further() {
        uint8_t length[2];
        EXPECT_TRUE(source_.readExact(length, 2));
        return text(length[0] | length[1] << 8);
    }
    // A text of the block, as the reader took it.
    std::string at(const vexa::BlockText& text) { return text.c_str(); }
    // Finds the message whose length is kept under the given index, as the messages have an order
    // of their own. An index that belongs to no message fails the test instead of returning an
    // empty text that could pass for an unset one.
    std::string message(vexa::LengthIndex index) {
        for (int i = 0; i < vexa::kMessagePartCount; ++i)
            if (vexa::kMessagePartLengthIndex[i] == index) return block_.messages[i].c_str();
        ADD_FAILURE() << "not a message: " << index;
        return "";
    }

    // A stream as the launcher copies it: 64 KiB blocks, descrambled, CRC
    // over the plain bytes compared with the trailer.
    std::vector<uint8_t> stream(int32_t size, int32_t* scrambleState = nullptr) {
        // The size counts the four CRC bytes, so 70004 gives blocks of 65536 and 4464 bytes and
        // then the trailer. Call this only for a stream that is present: for size 0 the loop does
        // not run, but four bytes are still read as a trailer.
        std::vector<uint8_t> content;
        // crc_ is shared by all streams of the view, so it has to be reset before each one.
        vexa::resetCrc(crc_);
        uint32_t crc = 0;
        for (int32_t remaining = size - 4; remaining > 0;) {
            std::vector<uint8_t> block(std::min(remaining, 65536));
            EXPECT_TRUE(source_.readExact(block.data(), static_cast<int32_t>(block.size())));
            // Must come before the CRC, which is taken over the plain bytes. The state is the
            // caller's own variable and moves on with each block, so after the call it holds what
            // the stream left behind; the tests pass it on to the next stream. Without a state the
            // bytes are taken as they are.
            if (scrambleState) vexa::descrambleBlock(*scrambleState, block.data(), static_cast<int32_t>(block.size()));
            crc = vexa::updateCrcBytewise(crc_, block.data(), block.size());
            content.insert(content.end(), block.begin(), block.end());
            remaining -= static_cast<int32_t>(block.size());
        }
        // The trailer does not go through the descrambler, not even after a scrambled stream.
        uint8_t trailer[4];
        EXPECT_TRUE(source_.readExact(trailer, 4));
        EXPECT_EQ(get32(std::vector<uint8_t>(trailer, trailer + 4), 0), crc);
        return content;
    }

    // Not const, so that a test can read transform lengths, skip and seek on the same position
    // that text() and stream() use.
    vexa::MemoryByteSource& source() { return source_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const vexa::ConfigBlock& block() const { return block_; }
    const vexa::PayloadSection& section() const { return section_; }

private:
    // Must stay declared before source_: members are initialized in the order of declaration, and
    // source_ is built from the pointer and size of bytes_.
    std::vector<uint8_t> bytes_;
    vexa::MemoryByteSource source_;
    vexa::CrcState crc_ = {};
    vexa::PayloadSection section_;
    vexa::ConfigBlock block_;
};

// The generator's state once it has run over the password; the first scrambled stream starts from
// it. The password is taken by value because scramblePassword works on the buffer in place.
int32_t stateAfterPassword(std::string password) {
    int32_t state = vexa::kScrambleSeed;
    vexa::scramblePassword(state, password.data(), static_cast<int32_t>(password.size()));
    return state;
}

TEST(VexapackRoundTrip, InstallerModeWithRuntimesLanguagesAndPassword) {
    Scratch dir;
    vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
    std::filesystem::create_directories(dir / "files");
    // three blocks, a tail of one byte
    const auto package = vexatest::writeMsi(dir / "files/product.msi",
                                            {{"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AB}"},
                                             {"ProductVersion", "2.5.1"}},
                                            150001, 1);
    // More than one 64 KiB block, so the CRC has to carry over from 65536 bytes into a second
    // block of 4464.
    const auto nt = vexatest::writeProgram(dir / "files/nt.exe", 70000, 2);
    const auto win9x = vexatest::writeProgram(dir / "9x.exe", 0, 3);   // the smallest a program can be
    const auto german = vexatest::writeTransform(dir / "de.mst", 5000, 4);
    // 65537 is one more than a 64 KiB block, which leaves a last block of a single byte.
    const auto french = vexatest::writeTransform(dir / "fr.mst", 65537, 5);
    // Some keys are mixed on purpose of coverage: RuntimeNT takes a path just as Runtime9XFile
    // does, and LanguageFile2 does for the second language what TransformFile1 does for the first.
    // The paths are relative to the folder of the INI file, and the package and the NT runtime lie
    // one folder below it.
    auto ini = dir.writeIni({{"ProductName", "Vexa Round Trip"},
                             {"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AB}"},
                             {"ProductVersion", "2.5.1"},
                             {"PackageFile", "files/product.msi"},
                             {"CmdLine", "\"/qb REBOOT=ReallySuppress\""},
                             {"DelayReboot", "1"},
                             {"RuntimeVersion", "1.10.1029.1"},
                             {"Runtime9XFile", "9x.exe"},
                             {"RuntimeNT", "files/nt.exe"},
                             {"CharFont", "Tahoma"},
                             {"CharSet", "238"},
                             {"CharSize", "10"},
                             {"VexaInitLangAlwaysPrompt", "1"},
                             {"VexaInitSuffix", "\" Setup\""},   // quotes keep the blank, as the profile calls do
                             {"AdminError", "Admins only"},
                             {"ExistError", "%s %s is there; %s %s? Remove %s?"},
                             {"SpaceError", "Disk full"},
                             {"MinVerMessage", "Too old"},
                             {"VexaInitLangPrompt", "Choose a language"},
                             {"VexaInitLangDefault", "English,1033"},
                             {"Language1", "Deutsch,1031;2055"},
                             {"TransformFile1", "de.mst"},
                             {"Language2", "Francais,1036"},
                             {"LanguageFile2", "fr.mst"},
                             {"Password", "Open Sesame"}});
    vexatest::Outcome built = vexatest::vexapack({"build", ini.string(), "-o", (dir / "setup.exe").string(), "--stub",
                               (dir / "stub.exe").string()});
    ASSERT_EQ(built.exit, 0) << built.err;

    LauncherView view(dir / "setup.exe");
    ASSERT_EQ(view.locate(), vexa::SectionSearch::Payload);
    EXPECT_EQ(view.section().rawOffset, 8192u);
    ASSERT_TRUE(view.readBlock());
    const vexa::ConfigBlock& b = view.block();
    EXPECT_EQ(b.expectedFileSize, static_cast<int32_t>(view.bytes().size()));
    // The four parts of 1.10.1029.1 are packed into 16 bits each: 1 and 10 give 0x0001000A, 1029
    // (0x0405) and 1 give 0x04050001.
    EXPECT_EQ(b.requiredVersionMS, 0x0001000Au);
    EXPECT_EQ(b.requiredVersionLS, 0x04050001u);
    // Each stream size in the block includes the four bytes of its CRC trailer.
    EXPECT_EQ(b.streamSize9X, static_cast<int32_t>(win9x.size()) + 4);
    EXPECT_EQ(b.streamSizeNT, 70000 + 4);
    EXPECT_EQ(b.streamSizePackage, 150001 + 4);
    EXPECT_FALSE(b.dotNetMode);
    EXPECT_EQ(b.delayReboot, 1);
    // The INI file sets no PackageFileName, so the name comes from files/product.msi without its
    // folder.
    EXPECT_STREQ(b.packageFileName.c_str(), "product.msi");
    EXPECT_STREQ(b.productCode.c_str(), "{6A1B2C3D-0000-4000-8000-0000000000AB}");
    EXPECT_STREQ(b.productVersion.c_str(), "2.5.1");
    EXPECT_STREQ(b.transformMSI.c_str(), "");
    EXPECT_EQ(b.CharSet(), 238);
    // The size is stored with bit 0x80 set as well, so 10 is read back as 0x8A.
    EXPECT_EQ(b.CharSize(), 10 | 0x80);
    EXPECT_STREQ(b.CharFont(), "Tahoma");
    EXPECT_STREQ(b.ProductName(), "Vexa Round Trip");
    // The caption ends in the suffix with its leading blank, which shows that the quotes in the
    // INI file were honoured.
    EXPECT_STREQ(b.initCaption(), "Initializing Vexa Installation Setup");
    // One more than the 11 characters of the password; the comparison below covers just those 11.
    EXPECT_EQ(b.passwordLength(), 12);
    // Typed in lower case although the INI file has capitals: scrambled from the same seed, both
    // spellings must give the same stored bytes.
    std::string typed = "open sesame";
    int32_t state = vexa::kScrambleSeed;
    vexa::scramblePassword(state, typed.data(), 11);
    EXPECT_EQ(0, std::memcmp(typed.data(), b.storedPassword, 11));
    EXPECT_EQ(view.message(vexa::kCmdLineLength), "/qb REBOOT=ReallySuppress");
    EXPECT_EQ(view.message(vexa::kAdminErrorLength), "Admins only");
    EXPECT_EQ(view.message(vexa::kExistErrorLength), "%s %s is there; %s %s? Remove %s?");
    EXPECT_EQ(view.message(vexa::kSpaceErrorLength), "Disk full");
    // The INI file does not set this message, and it reads back as an empty text rather than
    // failing.
    EXPECT_EQ(view.message(vexa::kCrcErrorLength), "");
    EXPECT_EQ(view.message(vexa::kMinVerMessageLength), "Too old");
    EXPECT_FALSE(b.hasPackageLocation());
    // RuntimeNT names a file here, and that file travels as a stream, so only an empty text
    // remains in the block: length 1 has room for nothing but a terminating zero.
    EXPECT_EQ(b.length(vexa::kRuntimeNTLength), 1u);
    // Counts Language1 and Language2; the default language is kept apart from them.
    EXPECT_EQ(b.furtherLanguageCount(), 2);

    // From here the order of the calls is the order of the data: prompt, first language, further
    // languages, the 9x and NT runtimes, the package, the transforms. The first two texts have
    // their lengths in the block, the further ones in front of themselves. Leaving out or swapping
    // a read would shift all that follow.
    EXPECT_EQ(view.text(b.length(vexa::kLanguagePromptLength)), "Choose a language");
    EXPECT_EQ(view.text(b.length(vexa::kFirstLanguageLength)), "English,1033");
    EXPECT_EQ(view.further(), "Deutsch,1031;2055");
    EXPECT_EQ(view.further(), "Francais,1036");

    // No state is passed for the runtimes: they are stored plain although the setup has a
    // password.
    EXPECT_EQ(view.stream(b.streamSize9X), win9x);
    EXPECT_EQ(view.stream(b.streamSizeNT), nt);
    // Starts from the password's state and is moved on by the package stream, so afterwards it
    // holds the state that the transforms start from.
    int32_t generator = stateAfterPassword("OPEN SESAME");
    EXPECT_EQ(view.stream(b.streamSizePackage, &generator), package);
    // The launcher passes over the first chunk by its length and descrambles
    // the chosen one from the state that the password and the package left.
    const int64_t firstChunk = view.source().position();
    // A copy, because stream() changes the state it is given. Each transform starts from the same
    // state, not from where the one before it ended.
    int32_t forGerman = generator;
    EXPECT_EQ(view.stream(static_cast<int32_t>(vexa::readTransformLength(view.source())), &forGerman), german);
    int32_t forFrench = generator;
    EXPECT_EQ(view.stream(static_cast<int32_t>(vexa::readTransformLength(view.source())), &forFrench), french);
    // Goes back and takes the launcher's path for the second language: the German chunk is skipped
    // by its length without being descrambled, and the French one must still come out right.
    view.source().seekTo(firstChunk);
    view.source().skip(vexa::readTransformLength(view.source()));
    forFrench = generator;
    EXPECT_EQ(view.stream(static_cast<int32_t>(vexa::readTransformLength(view.source())), &forFrench), french);

    // inspect agrees, with the password typed in any case.
    vexatest::Outcome inspected = vexatest::vexapack({"inspect", (dir / "setup.exe").string(), "--password", "OPEN sesame"});
    EXPECT_EQ(inspected.exit, 0) << inspected.err;
    // Searches the whole output for the two capitals, so none of the texts set above may contain
    // them.
    EXPECT_EQ(inspected.out.find("NO"), std::string::npos) << inspected.out;
}

TEST(VexapackRoundTrip, DotNetModeFromUrlsAndAnExternalPackage) {
    Scratch dir;
    vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
    const auto update = vexatest::writeProgram(dir / "update.exe", 1000, 6);
    const auto transform = vexatest::writeTransform(dir / "t.mst", 0, 7);
    // The package stays outside at a network path, the .NET runtime is a URL with a given size,
    // and only the update and the transform are embedded. RuntimeUpdateVersion and RuntimeVersion
    // are both set with different values to show which one counts.
    auto ini = dir.writeIni({{"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AC}"},
                             {"ProductVersion", "1"},
                             {"PackageLocation", "\\\\server\\share\\product.msi"},
                             {"RuntimeUpdateVersion", "2.0.50727"},
                             {"RuntimeVersion", "9.9"},
                             {"RuntimeDotNet", "http://downloads.example/dotnetfx.exe"},
                             {"RuntimeSizeDotNet", "23000000"},
                             {"RuntimeDotNetUpdateFile", "update.exe"},
                             {"ExpectedFileSize", "0"},
                             {"Language1", "Other,1049"},
                             {"TransformFile1", "t.mst"},
                             {"Password", "pw"}});
    vexatest::Outcome built = vexatest::vexapack({"build", ini.string(), "-o", (dir / "setup.exe").string(), "--stub",
                               (dir / "stub.exe").string()});
    ASSERT_EQ(built.exit, 0) << built.err;

    LauncherView view(dir / "setup.exe");
    ASSERT_EQ(view.locate(), vexa::SectionSearch::Payload);
    ASSERT_TRUE(view.readBlock());
    const vexa::ConfigBlock& b = view.block();
    EXPECT_TRUE(b.dotNetMode);
    // A 0 given in the INI file is kept; it is not replaced by the real size of the file.
    EXPECT_EQ(b.expectedFileSize, 0);
    // 2.0.50727 from RuntimeUpdateVersion wins over the 9.9: 2 and 0 give 0x00020000, 50727 is
    // 0xC627, and the missing fourth part counts as 0.
    EXPECT_EQ(b.requiredVersionMS, 0x00020000u);
    EXPECT_EQ(b.requiredVersionLS, 0xC6270000u);
    EXPECT_EQ(b.streamSizeNT, 0);
    // In this mode the embedded update takes the place of the 9x stream: 1000 bytes and the CRC
    // trailer. The NT stream is empty, as the runtime itself is downloaded.
    EXPECT_EQ(b.streamSize9X, 1004);
    EXPECT_EQ(b.streamSizePackage, 0);
    EXPECT_STREQ(b.packageFileName.c_str(), "");
    EXPECT_EQ(view.at(b.packageLocation), "\\\\server\\share\\product.msi");
    EXPECT_EQ(view.at(b.runtimeDotNet.url), "http://downloads.example/dotnetfx.exe");
    EXPECT_EQ(b.runtimeDotNet.downloadSize, 23000000);
    // Read only to move past the prompt; the text itself is of no interest here.
    view.text(b.length(vexa::kLanguagePromptLength));
    EXPECT_EQ(view.text(b.length(vexa::kFirstLanguageLength)), "");
    EXPECT_EQ(view.further(), "Other,1049");
    EXPECT_EQ(view.stream(b.streamSize9X), update);   // runtime streams are never scrambled
    // No package stream: the transform follows the runtime and continues
    // from the state right after the password.
    int32_t generator = stateAfterPassword("PW");
    EXPECT_EQ(view.stream(static_cast<int32_t>(vexa::readTransformLength(view.source())), &generator), transform);
}

// The PE checksum worked out without vexapack's code: the file is summed as 16-bit little-endian
// words with each carry added back in, and the file's length is added at the end. For example
// 0xFFFF + 0x0002 = 0x10001 folds to 0x0002. The file is a copy, so it can be changed here.
uint32_t independentPeChecksum(std::vector<uint8_t> file, size_t field) {
    // The checksum field counts as zero in its own sum.
    vexatest::put32(file, field, 0);
    // Taken before the padding: an odd file gets a zero byte to complete its last word, but its
    // real length is what is added.
    const size_t size = file.size();
    if (size % 2) file.push_back(0);
    uint64_t sum = 0;
    for (size_t i = 0; i < file.size(); i += 2) {
        sum += file[i] | file[i + 1] << 8;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + size);
}

TEST(VexapackRoundTrip, HeadersDescribeTheNewSection) {
    Scratch dir;
    vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
    vexatest::writeMsi(dir / "p.msi", {{"ProductVersion", "1"}}, 10001, 8);
    auto ini = dir.writeIni({{"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AD}"},
                             {"ProductVersion", "1"},
                             {"PackageFile", "p.msi"},
                             {"PackageFileName", "P.TMP"}});
    ASSERT_EQ(vexatest::vexapack({"build", ini.string(), "-o", (dir / "a.exe").string(), "--stub", (dir / "stub.exe").string()})
                  .exit,
              0);
    // A packed launcher serves as a stub too: its payload is replaced.
    vexatest::Outcome repacked = vexatest::vexapack({"build", ini.string(), "-o", (dir / "b.exe").string()}, dir / "a.exe");
    ASSERT_EQ(repacked.exit, 0) << repacked.err;

    for (const char* name : {"a.exe", "b.exe"}) {
        const std::vector<uint8_t> file = vexatest::readFile(dir / name);
        // A section header has 40 bytes, so this is the second one in the table. Within it
        // VirtualSize is at 8 and SizeOfRawData at 16. The optional header starts at pe + 24,
        // after the signature and the file header, and its CheckSum at 64 gives pe + 88.
        const size_t pe = vexatest::kStubPe, header = vexatest::kStubSectionTable + 40;
        const uint32_t raw = get32(file, header + 16);
        // The section begins at 8192 and is the last thing in the file.
        EXPECT_EQ(file.size(), 8192u + raw) << name;
        EXPECT_EQ(raw % 4096, 0u) << name;
        // A lower bound: the package, its CRC trailer and at least 100 bytes for the block make
        // 10105, which the rounding to 4096 checked above lifts to 12288 or more.
        EXPECT_GE(raw, 10001u + 4 + 100) << name;
        EXPECT_EQ(get32(file, header + 8), raw) << name;                        // VirtualSize
        EXPECT_EQ(get32(file, pe + 24 + 56), 0x2000u + raw) << name;            // SizeOfImage
        EXPECT_EQ(get32(file, pe + 24 + 8), raw) << name;                       // SizeOfInitializedData
        EXPECT_EQ(get32(file, pe + 88), independentPeChecksum(file, pe + 88)) << name;
        // expectedFileSize lies 8 bytes into the section and has to count the padding too.
        EXPECT_EQ(get32(file, 8192 + 8), file.size()) << name;                  // expectedFileSize
    }
    // Equal files show that the old payload left nothing behind, and that a build from the same
    // input does not vary.
    EXPECT_EQ(vexatest::readFile(dir / "a.exe"), vexatest::readFile(dir / "b.exe"));
}

TEST(VexapackInspect, DamageAndLocksAreReported) {
    Scratch dir;
    vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
    const auto package = vexatest::writeMsi(dir / "p.msi", {}, 3000, 9);
    auto ini = dir.writeIni({{"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AE}"},
                             {"ProductVersion", "1"},
                             {"PackageFile", "p.msi"},
                             {"Password", "x"}});
    const std::string setup = (dir / "setup.exe").string();
    ASSERT_EQ(vexatest::vexapack({"build", ini.string(), "-o", setup, "--stub", (dir / "stub.exe").string()}).exit, 0);

    // Without a password the package cannot be checked; that is reported as locked and is no
    // error. A wrong password is one.
    vexatest::Outcome locked = vexatest::vexapack({"inspect", setup});
    EXPECT_EQ(locked.exit, 0);
    EXPECT_NE(locked.out.find("locked"), std::string::npos);
    EXPECT_EQ(vexatest::vexapack({"inspect", setup, "--password", "y"}).exit, 1);
    EXPECT_NE(vexatest::vexapack({"extract", setup, (dir / "x").string()}).exit, 0);
    // The refusal comes before anything is written: not even the target folder is made.
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));

    // The umask belongs to the whole process, so it is put back right after the call, before an
    // ASSERT can leave the test. 0666 without 027 is 0640: read and write for the owner, read for
    // the group.
    const mode_t umaskBefore = ::umask(027);
    vexatest::Outcome extracted = vexatest::vexapack({"extract", setup, (dir / "x").string(), "--password", "X"});
    ::umask(umaskBefore);
    ASSERT_EQ(extracted.exit, 0) << extracted.err;
    EXPECT_EQ(vexatest::readFile(dir / "x/p.msi"), package);   // under its PackageFileName
    // Data, not programs: 0666 less the umask.
    using std::filesystem::perms;
    for (const char* name : {"x/p.msi", "x/setup.ini"})
        EXPECT_EQ(std::filesystem::status(dir / name).permissions(), perms::owner_read | perms::owner_write | perms::group_read)
            << name;
    // The setup itself is a program, so build must give its owner the right to run it.
    EXPECT_NE(std::filesystem::status(setup).permissions() & perms::owner_exec, perms::none);

    std::vector<uint8_t> bytes = vexatest::readFile(setup);
    // Counts back one 4096-byte unit from the end, so it relies on the payload filling no more
    // than that. A larger package or a much longer block would move this byte out of the package
    // stream. One flipped bit is enough, as a CRC-32 detects each single-bit error.
    bytes[bytes.size() - 4096 + 200] ^= 1;   // inside the package stream
    vexatest::writeFile(dir / "damaged.exe", bytes);
    vexatest::Outcome damaged = vexatest::vexapack({"inspect", (dir / "damaged.exe").string(), "--password", "x"});
    EXPECT_EQ(damaged.exit, 1);
    EXPECT_NE(damaged.err.find("package: its CRC-32 does not match"), std::string::npos) << damaged.err;
    EXPECT_NE(vexatest::vexapack({"extract", (dir / "damaged.exe").string(), (dir / "y").string(), "--password", "x"}).exit, 0);
    // Extraction may have made the folder by then, so only the package is looked for: its bytes
    // must not stay behind once the CRC fails.
    EXPECT_FALSE(std::filesystem::exists(dir / "y/p.msi"));

    // Starts again from the intact setup, so that the added byte is the only fault.
    bytes = vexatest::readFile(setup);
    bytes.push_back(0);
    vexatest::writeFile(dir / "longer.exe", bytes);
    // No password is given: the size of the file is compared without opening the streams.
    vexatest::Outcome longer = vexatest::vexapack({"inspect", (dir / "longer.exe").string()});
    EXPECT_EQ(longer.exit, 1);
    EXPECT_NE(longer.err.find("expectedFileSize"), std::string::npos);

    // A section that claims more raw bytes than the file holds: Windows loads
    // no such launcher, whatever its streams say.
    bytes = vexatest::readFile(setup);
    {
        LauncherView view(dir / "setup.exe");
        ASSERT_EQ(view.locate(), vexa::SectionSearch::Payload);
        // Offset 16 of the section header is SizeOfRawData. The section ends with the file, so one
        // byte more already reaches past the end.
        vexatest::put32(bytes, view.section().headerOffset + 16, view.section().rawSize + 1);
    }
    vexatest::writeFile(dir / "overlong.exe", bytes);
    // The right password is given, so that the streams themselves hold and only the section's size
    // can cause the failure.
    vexatest::Outcome overlong = vexatest::vexapack({"inspect", (dir / "overlong.exe").string(), "--password", "x"});
    EXPECT_EQ(overlong.exit, 1);
    EXPECT_NE(overlong.err.find("the .VEXA section runs past the end of the file"), std::string::npos) << overlong.err;

    vexatest::Outcome stub = vexatest::vexapack({"inspect", (dir / "stub.exe").string()});
    // A launcher without a payload is a valid answer and no error, unlike a file that is no
    // launcher at all.
    EXPECT_EQ(stub.exit, 0);
    EXPECT_NE(stub.out.find("no payload"), std::string::npos);
}

// The text output shows what the JSON shows: texts decoded from the setup's
// code page to UTF-8, control characters of a hostile setup escaped (as
// `ls -b` does), each stream's content size without its CRC trailer.
TEST(VexapackInspect, TextOutputIsUtf8EscapedAndCountsTheContent) {
    Scratch dir;
    vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
    const auto package = vexatest::writeMsi(dir / "p.msi", {}, 3000, 9);
    // The product name is Cyrillic in UTF-8 and CharSet 204 is the Russian one, so build has to
    // convert the name and inspect has to convert it back. The backslash in AdminError tests the
    // escaping further down.
    auto ini = dir.writeIni({{"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AF}"},
                             {"ProductVersion", "1"},
                             {"PackageFile", "p.msi"},
                             {"CharSet", "204"},
                             {"ProductName", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"},
                             {"AdminError", "Zclear\\screen"}});
    const std::string setup = (dir / "setup.exe").string();
    ASSERT_EQ(vexatest::vexapack({"build", ini.string(), "-o", setup, "--stub", (dir / "stub.exe").string()}).exit, 0);
    // Another tool may store what vexapack refuses: an escape sequence.
    std::vector<uint8_t> bytes = vexatest::readFile(setup);
    const std::string hostile = "Zclear";
    // Replaces one byte by another, so the lengths in the block stay right. The search takes the
    // first match, so no earlier text may contain the same word.
    auto at = std::search(bytes.begin(), bytes.end(), hostile.begin(), hostile.end());
    ASSERT_NE(at, bytes.end());
    *at = 0x1B;
    vexatest::writeFile(setup, bytes);

    vexatest::Outcome shown = vexatest::vexapack({"inspect", setup});
    ASSERT_EQ(shown.exit, 0) << shown.err;
    EXPECT_NE(shown.out.find("\"\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9\""), std::string::npos)
        << shown.out;
    // The control byte appears as \033 in octal, and the backslash that was in the text is
    // doubled, so the two cannot be confused.
    EXPECT_NE(shown.out.find("\"\\033clear\\\\screen\""), std::string::npos) << shown.out;
    // The raw byte must appear nowhere, or the terminal would act on it.
    EXPECT_EQ(shown.out.find('\x1B'), std::string::npos);
    // The blanks around the number keep it from matching inside a longer one; the stored size with
    // the trailer would be 4 more.
    EXPECT_NE(shown.out.find(" " + std::to_string(package.size()) + "  "), std::string::npos) << shown.out;

    vexatest::Outcome json = vexatest::vexapack({"inspect", "--json", setup});
    EXPECT_NE(json.out.find("\"size\": " + std::to_string(package.size()) + ","), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"signature\": {\"state\": \"not-signed\", \"signed\": false"), std::string::npos)
        << json.out;

    // Not a launcher: "sound": false says why.
    vexatest::Outcome notLauncher = vexatest::vexapack({"inspect", "--json", (dir / "p.msi").string()});
    EXPECT_EQ(notLauncher.exit, 1);
    EXPECT_NE(notLauncher.out.find("\"problems\": [\"no .VEXA section in its first 1,536 bytes (not a Vexa launcher)\"]"),
              std::string::npos) << notLauncher.out;
}

}  // namespace

// Language entries each in their own script, and a CodePage named beside
// the CharSet: inspect and inspect --json show them in UTF-8, and extract
// writes an INI file that builds the same setup.
TEST(VexapackInspect, EntriesInTheirOwnCodePagesAndANamedCodePageReadBackInUtf8) {
    Scratch dir;
    vexatest::writeFile(dir / "stub.exe", vexatest::makeStub());
    vexatest::writeMsi(dir / "p.msi", {}, 3000, 9);
    vexatest::writeTransform(dir / "ru.mst");
    vexatest::writeTransform(dir / "ja.mst");
    // The escapes become UTF-8 only where the compiler's execution character set is UTF-8, which
    // is the default of GCC and Clang.
    const std::string russian = "\u0420\u0443\u0441\u0441\u043a\u0438\u0439,1049";
    const std::string japanese = "\u65e5\u672c\u8a9e,1041";
    const std::string product = "M\u00fcller";
    // CharSet 238 and CodePage 1252 disagree on purpose, so the named code page has to be stored
    // on its own. Code page 1252 has neither Cyrillic nor Japanese characters, so the two language
    // entries cannot be stored in it and each needs the code page of its own language.
    auto ini = dir.writeIni({{"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000B0}"},
                             {"ProductVersion", "1"},
                             {"PackageFile", "p.msi"},
                             {"CharSet", "238"},
                             {"CodePage", "1252"},
                             {"ProductName", product},
                             {"VexaInitLangDefault", "English,1033"},
                             {"Language1", russian},
                             {"TransformFile1", "ru.mst"},
                             {"Language2", japanese},
                             {"TransformFile2", "ja.mst"}});
    const std::string setup = (dir / "setup.exe").string();
    ASSERT_EQ(vexatest::vexapack({"build", ini.string(), "-o", setup, "--stub", (dir / "stub.exe").string()}).exit, 0);

    vexatest::Outcome shown = vexatest::vexapack({"inspect", setup});
    ASSERT_EQ(shown.exit, 0) << shown.err;
    // The quotes are part of the search, so each text must appear whole, with nothing lost at
    // either end.
    for (const std::string& text : {russian, japanese, product})
        EXPECT_NE(shown.out.find("\"" + text + "\""), std::string::npos) << text << "\n" << shown.out;
    vexatest::Outcome json = vexatest::vexapack({"inspect", "--json", setup});
    for (const std::string& text : {russian, japanese, product})
        EXPECT_NE(json.out.find("\"" + text + "\""), std::string::npos) << text << "\n" << json.out;
    // A number in the JSON output, without quotes.
    EXPECT_NE(json.out.find("\"CodePage\": 1252"), std::string::npos) << json.out;

    vexatest::Outcome extracted = vexatest::vexapack({"extract", setup, (dir / "x").string()});
    ASSERT_EQ(extracted.exit, 0) << extracted.err;
    // The file is searched as raw bytes, so the Japanese entry must be written in UTF-8 and not in
    // the code page it has in the setup.
    const std::vector<uint8_t> iniBytes = vexatest::readFile(dir / "x" / "setup.ini");
    const std::string written(iniBytes.begin(), iniBytes.end());
    EXPECT_NE(written.find("Language2=" + japanese), std::string::npos) << written;
    EXPECT_NE(written.find("CodePage=1252"), std::string::npos) << written;
}
