// Placing the package and the transform: where the files go, what a damaged
// stream, a full disk, an unwritable place and Cancel leave behind.

#include <cstring>

#include "launcher_fixture.h"
#include "payload/message_texts.h"
#include "payload_image.h"

namespace vexa::test {
namespace {

// The key whose CommonFilesDir value decides where files are placed. Tests change or remove that
// value to move the target.
constexpr char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kCode[] = "{11111111-2222-3333-4444-555555555555}";
// Each product's files in a folder of its own, named by its product code.
constexpr char kFolder[] =
    "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\{11111111-2222-3333-4444-555555555555}\\";

// WithTrailer adds 4 bytes behind the content, which is why the sizes in this file are the
// content's size plus 4.
void AppendStream(std::vector<uint8_t>& file, const std::vector<uint8_t>& content) {
    auto stream = WithTrailer(content);
    file.insert(file.end(), stream.begin(), stream.end());
}

// The length in front is little-endian and counts content and trailer, but not itself. The
// transform of 900 bytes has the length 904, stored as 88 03 00 00, and takes up 908 bytes of the
// file.
void AppendChunk(std::vector<uint8_t>& file, const std::vector<uint8_t>& content) {
    uint32_t length = static_cast<uint32_t>(content.size() + 4);
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(length >> (8 * i)));
    AppendStream(file, content);
}

// i * 7 alone repeats every 256 bytes, so a block copied to the wrong place could go unseen. The
// shifted term raises the values by one every 512 bytes: with seed 1, bytes 0 and 256 are both 1
// and byte 512 is 2. Different seeds keep the streams apart.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    return bytes;
}

// A test changes the block, the registry or the fake os, calls writePayload() to build the
// launcher's file, and then place() to read it back. Tests with a stored package location build
// the file themselves and set streamsStart.
class Placement : public LauncherTest {
protected:
    std::vector<uint8_t> package = Pattern(150000, 1);
    // Language n uses transforms[n - 1]; language 0 uses none. The sizes differ widely, so a wrong
    // step over a chunk lands in other data.
    std::vector<uint8_t> transforms[3] = {Pattern(900, 2), Pattern(70000, 3), Pattern(10, 4)};
    std::vector<uint8_t> file;
    // Where the first stream begins in the file. It is above 0 when the text of a package location
    // comes first.
    int64_t streamsStart = 0;

    // The base class goes first, as it prepares the state and the os that the rest changes. The
    // CRC table has to be there before a stream is checked, and the language count has to match
    // the three chunks that writePayload() appends.
    void SetUp() override {
        LauncherTest::SetUp();
        buildCrcTable(state.streams);
        block().packageFileName.set("PRODUCT.TMP");
        block().productCode.set(kCode);
        block().lengthTable[kPasswordLength] = 1;
        block().lengthTable[kPackageLocationLength] = 1;
        block().lengthTable[kFurtherLanguageCount] = 3;
        os.setRegistry(RegistryRoot::LocalMachine, kCurrentVersion, "CommonFilesDir",
                       "C:\\Program Files\\Common Files");
    }

    // The package has no length in front; its size with the trailer is in the block, while the
    // transforms carry their own. A test that alters "file" afterwards must call setSelfFile()
    // again, or the launcher still reads the earlier bytes.
    void writePayload() {
        file.clear();
        AppendStream(file, package);
        for (const auto& t : transforms) AppendChunk(file, t);
        block().streamSizePackage = static_cast<int32_t>(package.size() + 4);
        setSelfFile(file);
    }

    // The index is built on every call, from the file and block as they are now, so a test can
    // damage either just before. A Stop from the package ends it, and the transform is not tried.
    Next place() {
        state.streams.index.build(state.streams.selfFile, block(), streamsStart);
        Next next = placePackage(state.handoff);
        return next == Next::Stop ? next : placeTransform(state.handoff);
    }
};

TEST_F(Placement, PackageGoesBelowCommonFilesByteForByte) {
    writePayload();
    ASSERT_EQ(place(), Next::Continue);
    std::string path = std::string(kFolder) + "PRODUCT.MSI";
    EXPECT_EQ(state.handoff.packagePath.c_str(), path);
    EXPECT_EQ(os.files[path], package);
    EXPECT_TRUE(state.handoff.transformPath.empty());
    EXPECT_EQ(os.folders.front(), "C:");   // every folder along the path, drive first
    // The size of the array includes its NUL, so taking off 2 drops that and the closing
    // backslash.
    EXPECT_EQ(os.folders.back(), std::string(kFolder, sizeof kFolder - 2));
}

TEST_F(Placement, CommonFilesWithTrailingBackslashGivesTheSamePath) {
    os.setRegistry(RegistryRoot::LocalMachine, kCurrentVersion, "CommonFilesDir", "C:\\Program Files\\Common Files\\");
    writePayload();
    ASSERT_EQ(place(), Next::Continue);
    EXPECT_EQ(state.handoff.packagePath.c_str(), std::string(kFolder) + "PRODUCT.MSI");
}

// Two products whose packages share a name keep each other's placed package:
// each gets a folder named by its product code, else by its name and
// version as one part of a path can hold them (never "." or "..").
TEST_F(Placement, EachProductPlacesIntoAFolderOfItsOwn) {
    struct Row {
        const char* code;
        const char* name;
        const char* version;
        const char* folder;
    };
    // Characters that a path part cannot hold become "_": "A/B:C*" with version 1.0 gives "A_B_C_
    // 1.0". The code ".." becomes "._", as it would otherwise lead out of the wizard's folder, and
    // a product with nothing to name it gets "_".
    const Row rows[] = {
        {kCode, "Demo", "1.0", kCode},
        {"{AAAAAAAA-2222-3333-4444-555555555555}", "Demo", "1.0", "{AAAAAAAA-2222-3333-4444-555555555555}"},
        {"", "Other Product", "2.0.1", "Other Product 2.0.1"},
        {"", "A/B:C*", "1.0", "A_B_C_ 1.0"},
        {"..", "", "", "._"},
        {"", "", "", "_"},
    };
    const std::string wizard = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\";
    for (const Row& row : rows) {
        // Cleared first, so that a shorter name does not leave the end of a longer one behind it.
        std::memset(block().fontBlock, 0, sizeof block().fontBlock);
        // Built by adding single NUL characters, because a std::string made from a literal would
        // end at the first NUL.
        std::string font = std::string("MS Sans Serif") + '\0' + row.name + '\0';
        std::memcpy(block().fontBlock, font.data(), font.size());
        block().productCode.set(row.code);
        block().productVersion.set(row.version);
        package[0] = static_cast<uint8_t>(&row - rows);
        writePayload();
        ASSERT_EQ(place(), Next::Continue) << row.folder;
        EXPECT_EQ(state.handoff.packagePath.c_str(), wizard + row.folder + "\\PRODUCT.MSI");
    }
    // Checked after all rows have been placed. The first byte of each package is its row's number,
    // so a product that overwrote another's file would show here.
    for (const Row& row : rows)
        EXPECT_EQ(os.files[wizard + row.folder + "\\PRODUCT.MSI"][0], &row - rows) << "kept: " << row.folder;
}

// A product installed from the package folder itself (by a launcher without
// product folders) keeps that source, which Windows Installer reads for
// repair and removal; any other source leaves the product's folder.
TEST_F(Placement, AnInstalledProductKeepsTheSourceItWasInstalledFrom) {
    // The second row names the wizard's folder in other case and without the closing backslash,
    // and must still count as the same place. The last names a folder elsewhere, so the product's
    // own folder is used.
    const std::string wizard = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\";
    const struct {
        const char* source;
        std::string package;
    } rows[] = {{"C:\\Program Files\\Common Files\\Vexa Installation Wizard\\", wizard + "PRODUCT.MSI"},
                {"c:\\program files\\common files\\vexa installation wizard", wizard + "PRODUCT.MSI"},
                {kFolder, std::string(kFolder) + "PRODUCT.MSI"},
                {"D:\\Media\\", std::string(kFolder) + "PRODUCT.MSI"}};
    os.provideMsiLibrary();
    for (const auto& row : rows) {
        // The source is looked up by product code, the same code that SetUp() puts into the block.
        os.installedSources[kCode] = row.source;
        writePayload();
        ASSERT_EQ(place(), Next::Continue) << row.source;
        EXPECT_EQ(state.handoff.packagePath.c_str(), row.package) << row.source;
    }
}

// Reaching the third transform means stepping over the package and two chunks: 150,004 + 908 +
// 70,008 puts its length field at 220,920. All three languages are placed under the same name, so
// the content tells which chunk was taken.
TEST_F(Placement, ChosenTransformIsTheRightChunk) {
    for (int language = 1; language <= 3; ++language) {
        // Has to come before writePayload(), which puts the launcher's own file back.
        os.files.clear();
        state.run.languageIndex = language;
        writePayload();
        ASSERT_EQ(place(), Next::Continue) << language;
        std::string path = std::string(kFolder) + "PRODUCT.MST";
        EXPECT_EQ(state.handoff.transformPath.c_str(), path);
        EXPECT_EQ(os.files[path], transforms[language - 1]) << "language " << language;
    }
}

TEST_F(Placement, WithoutCommonFilesTheTemporaryFolderKeepsTheStoredName) {
    os.registry.clear();
    writePayload();
    ASSERT_EQ(place(), Next::Continue);
    // The std::string makes this a comparison of text; two plain character pointers would be
    // compared by address. The stored ending .TMP and the lack of a product folder set this place
    // apart from the one below the common files.
    EXPECT_EQ(state.handoff.packagePath.c_str(), std::string("C:\\Temp\\PRODUCT.TMP"));
}

TEST_F(Placement, AnUncreatableFileFallsBackToATemporaryName) {
    // The path that would be used first is blocked, so the package goes to a new temporary name
    // with its content whole.
    os.unwritablePaths.push_back(std::string(kFolder) + "PRODUCT.MSI");
    writePayload();
    ASSERT_EQ(place(), Next::Continue);
    EXPECT_EQ(state.handoff.packagePath.c_str(), std::string("C:\\Temp\\KVB1.TMP"));
    EXPECT_EQ(os.files["C:\\Temp\\KVB1.TMP"], package);
}

// A stored location may be read-only (a share, a CD, a URL): the language
// transform goes below the common files folder, under the location's name.
TEST_F(Placement, ExternalPackageLocationExtractsNothingAndItsTransformGoesBelowCommonFiles) {
    for (const char* location : {"\\\\server\\share\\product.msi", "http://example.com/setup/product.msi"}) {
        os.files.clear();
        // The location's text stands at the start of the file and the transform's chunk follows
        // directly, with no package stream between. For the share the text has 26 characters, so
        // the streams start at 26.
        std::vector<uint8_t> stored = bytesOf(location);
        file = stored;
        AppendChunk(file, transforms[0]);
        setSelfFile(file);
        streamsStart = static_cast<int64_t>(stored.size());
        state.payloadSettings.setText(kPackageLocationLength, location);
        // The table holds a length in one byte, so a location used here must not exceed 255
        // characters.
        block().lengthTable[kPackageLocationLength] = static_cast<uint8_t>(stored.size());
        state.run.languageIndex = 1;
        ASSERT_EQ(place(), Next::Continue) << location;
        EXPECT_EQ(state.handoff.packagePath.c_str(), std::string(location));
        // The name is the last part of the location with its ending changed; the folder is still
        // the product's own.
        std::string transform = std::string(kFolder) + "product.MST";
        EXPECT_EQ(state.handoff.transformPath.c_str(), transform);
        EXPECT_EQ(os.files[transform], transforms[0]) << location;
        EXPECT_EQ(os.files.size(), 2u) << location;   // the launcher and the transform: nothing beside the location
    }
}

TEST_F(Placement, ALocationsTransformThatCannotBeCreatedFallsBackToATemporaryName) {
    const char location[] = "http://example.com/get?name=product.msi";
    std::vector<uint8_t> stored = bytesOf(location);
    file = stored;
    AppendChunk(file, transforms[0]);
    setSelfFile(file);
    streamsStart = static_cast<int64_t>(stored.size());
    state.payloadSettings.setText(kPackageLocationLength, location);
    block().lengthTable[kPackageLocationLength] = static_cast<uint8_t>(stored.size());
    // The last part of this URL starts behind its final slash, so the name keeps the "?", which
    // Windows does not allow in a file name. The fake os is told to refuse it.
    os.unwritablePaths.push_back(std::string(kFolder) + "get?name=product.MST");
    state.run.languageIndex = 1;
    ASSERT_EQ(place(), Next::Continue);
    EXPECT_EQ(state.handoff.transformPath.c_str(), std::string("C:\\Temp\\KVB1.TMP"));
    EXPECT_EQ(os.files["C:\\Temp\\KVB1.TMP"], transforms[0]);
}

// With TransformMSI the placed product stream is a .MST itself; the language
// transform must not overwrite it.
TEST_F(Placement, LanguageTransformOfATransformPackageHasItsOwnName) {
    // The package is now placed as PRODUCT.MST, the name a language transform has otherwise, hence
    // the added _LANGUAGE.
    block().transformMSI.set("C:\\pkg\\main.msi");
    state.run.languageIndex = 2;
    writePayload();
    ASSERT_EQ(place(), Next::Continue);
    EXPECT_EQ(state.handoff.packagePath.c_str(), std::string(kFolder) + "PRODUCT.MST");
    EXPECT_EQ(state.handoff.transformPath.c_str(), std::string(kFolder) + "PRODUCT_LANGUAGE.MST");
    EXPECT_EQ(os.files[state.handoff.packagePath.c_str()], package);
    EXPECT_EQ(os.files[state.handoff.transformPath.c_str()], transforms[1]);
}

// The longest common files folder and stored name: neither path is cut
// before its ending.
TEST_F(Placement, LongestPathsKeepTheirEndings) {
    std::string commonFiles = "C:\\" + std::string(252, 'c');
    std::string name = std::string(250, 'n') + ".TMP";
    os.setRegistry(RegistryRoot::LocalMachine, kCurrentVersion, "CommonFilesDir", commonFiles);
    block().packageFileName.set(name.c_str());
    block().transformMSI.set("C:\\pkg\\main.msi");
    state.run.languageIndex = 1;
    writePayload();
    ASSERT_EQ(place(), Next::Continue);
    // The stem has 570 characters: 255 for the common files folder, 65 for the two folders below
    // it with their backslashes, and 250 for the name. The full paths come to 574 and 583, and a
    // shorter buffer would lose the ending that tells the two files apart.
    std::string stem = commonFiles + "\\Vexa Installation Wizard\\" + kCode + "\\" + std::string(250, 'n');
    EXPECT_EQ(state.handoff.packagePath.c_str(), stem + ".MST");
    EXPECT_EQ(state.handoff.transformPath.c_str(), stem + "_LANGUAGE.MST");
    EXPECT_EQ(os.files[stem + "_LANGUAGE.MST"], transforms[0]);
}

// Language 0 places the package alone, so the damage is found there; with another language the
// package passes and its transform fails.
struct FailureCase {
    const char* name;
    int language;
    const char* expectedText;
};

TEST_F(Placement, DamagedStreamsAreReportedAndDeleted) {
    const FailureCase cases[] = {
        {"package", 0, VEXA_TEXT_CRC_ERROR},
        {"transform", 2, VEXA_TEXT_CRC_ERROR},
    };
    for (const auto& c : cases) {
        os.files.clear();
        os.boxes.clear();
        state.run.languageIndex = c.language;
        writePayload();
        // flip one byte of the stream that fails
        size_t at = c.language == 0 ? 1000 : package.size() + 4 + 4 + transforms[0].size() + 4 + 4 + 500;
        // For language 2 this is byte 151,416: past the package, the whole first chunk and the
        // second length, 500 bytes into the second transform. One bit changes and no size does, so
        // the CRC is what finds it.
        file[at] ^= 0x40;
        setSelfFile(file);
        EXPECT_EQ(place(), Next::Stop) << c.name;
        EXPECT_EQ(state.run.exitCode, kExitFailed) << c.name;
        ASSERT_EQ(os.boxes.size(), 1u) << c.name;
        EXPECT_EQ(os.boxes[0].text, c.expectedText) << c.name;
        EXPECT_EQ(os.boxes[0].caption, "Install") << c.name;
        std::string failed = std::string(kFolder) + (c.language == 0 ? "PRODUCT.MSI" : "PRODUCT.MST");
        EXPECT_FALSE(os.fileExists(failed)) << c.name;
        // The package was complete before the transform failed, so the failure removes the
        // transform's file and not the package's.
        if (c.language) EXPECT_TRUE(os.fileExists(std::string(kFolder) + "PRODUCT.MSI")) << "the package stays";
    }
}

TEST_F(Placement, TruncatedFileIsAMismatchNotAReadPastTheEnd) {
    writePayload();
    // The file ends after 75,000 bytes while the block still announces 150,004.
    file.resize(package.size() / 2);
    setSelfFile(file);
    EXPECT_EQ(place(), Next::Stop);
    EXPECT_EQ(lastBoxText(), VEXA_TEXT_CRC_ERROR);
    EXPECT_FALSE(os.fileExists(std::string(kFolder) + "PRODUCT.MSI"));
}

TEST_F(Placement, CorruptStreamSizesAreDamage) {
    struct Row {
        const char* name;
        int32_t packageSize;
        int language;
        uint32_t chunkLength;   // of the first transform
    };
    // A 0 leaves that field as writePayload() made it. The size 3 cannot even hold the 4-byte
    // trailer. 0x80000004 leaves 0x80000000 without its trailer, one more than a signed 32-bit
    // size can hold, while 0x7FFFFFF0 fits the type but runs past the file.
    const Row rows[] = {
        {"negative package size", -8, 0, 0},
        {"package size beyond the file", 0x7FFFFFF0, 0, 0},
        {"package shorter than its trailer", 3, 0, 0},
        {"transform length beyond a stream's limit", 0, 1, 0x80000004u},
        {"transform length beyond the file", 0, 1, 0x7FFFFFF0u},
    };
    for (const Row& row : rows) {
        os.files.clear();
        os.boxes.clear();
        state.run.languageIndex = row.language;
        writePayload();
        // Set after writePayload(), which would otherwise write the right size over it.
        if (row.packageSize) block().streamSizePackage = row.packageSize;
        if (row.chunkLength) {
            // The first chunk's length lies right behind the package and its trailer, lowest byte
            // first.
            for (int i = 0; i < 4; ++i) file[package.size() + 4 + i] = static_cast<uint8_t>(row.chunkLength >> (8 * i));
            setSelfFile(file);
        }
        EXPECT_EQ(place(), Next::Stop) << row.name;
        EXPECT_EQ(state.run.exitCode, kExitFailed) << row.name;
        EXPECT_EQ(lastBoxText(), VEXA_TEXT_CRC_ERROR) << row.name;
    }
}

TEST_F(Placement, FullDiskShowsTheSpaceErrorConfiguredOrBuiltIn) {
    // Less than half of the 150,000 bytes that the package needs.
    os.diskSpace = 70000;
    writePayload();
    EXPECT_EQ(place(), Next::Stop);
    EXPECT_EQ(state.run.exitCode, kExitFailed);
    EXPECT_EQ(lastBoxText(), VEXA_TEXT_SPACE_ERROR);
    EXPECT_FALSE(os.fileExists(std::string(kFolder) + "PRODUCT.MSI"));
}

TEST_F(Placement, CancelDeletesThePartialFile) {
    writePayload();
    // The flag is set while messages are pumped, so the cancel arrives during the placement and
    // not before it. The user asked for the stop, so no box is shown.
    os.onPump = [this] { state.run.cancelled = true; };
    EXPECT_EQ(place(), Next::Stop);
    EXPECT_EQ(state.run.exitCode, kExitFailed);
    EXPECT_TRUE(os.boxes.empty());
    EXPECT_FALSE(os.fileExists(std::string(kFolder) + "PRODUCT.MSI"));
}

TEST_F(Placement, UnopenablePackageIsCorrupt) {
    writePayload();
    // Both the product's path and the temporary name that would replace it are refused. With no
    // place left, the text is the one for a corrupt file, not the CRC text.
    os.unwritablePaths = {std::string(kFolder) + "PRODUCT.MSI", "C:\\Temp\\KVB1.TMP"};
    EXPECT_EQ(place(), Next::Stop);
    EXPECT_EQ(state.run.exitCode, kExitFailed);
    EXPECT_EQ(lastBoxText(), VEXA_TEXT_CORRUPT);
}

// A link or junction among the folders would carry the file wherever it
// points: it is refused as a file that cannot be made is, and nothing is
// created below it.
TEST_F(Placement, ALinkAmongTheFoldersFallsBackToATemporaryName) {
    // The link stands at three depths, from the last folder up to the first below the drive, so a
    // check of the last folder alone would not pass.
    const std::string linkedFolders[] = {
        "C:\\Program Files\\Common Files\\Vexa Installation Wizard",
        "C:\\Program Files\\Common Files",
        "C:\\Program Files",
    };
    for (const auto& link : linkedFolders) {
        os.files.clear();
        os.folders.clear();
        // Keeps the temporary name at KVB1 in every round.
        os.tempFileCounter = 0;
        os.links = {link};
        state.run.languageIndex = 1;
        writePayload();
        ASSERT_EQ(place(), Next::Continue) << link;
        EXPECT_EQ(state.handoff.packagePath.c_str(), std::string("C:\\Temp\\KVB1.TMP")) << link;
        EXPECT_EQ(os.files["C:\\Temp\\KVB1.TMP"], package) << link;
        // The transform takes its name from the placed package, so it lies beside it as KVB1.MST
        // and does not draw a second temporary name.
        EXPECT_EQ(os.files["C:\\Temp\\KVB1.MST"], transforms[0]) << link;
        for (const auto& [path, content] : os.files) EXPECT_NE(path.rfind(link, 0), 0u) << path;
        // The backslash lets the link itself and the folders above it appear in the list; what
        // must not appear is a folder below it. rfind with position 0 tests for a prefix.
        for (const auto& folder : os.folders) EXPECT_NE(folder.rfind(link + "\\", 0), 0u) << folder;
    }
}

// "C:" names the drive's current folder, which may well be a junction: it is
// no folder of the path.
TEST_F(Placement, ADriveNameIsNotTakenForALinkedFolder) {
    os.links = {"C:"};
    writePayload();
    ASSERT_EQ(place(), Next::Continue);
    EXPECT_EQ(os.files[std::string(kFolder) + "PRODUCT.MSI"], package);
}

TEST_F(Placement, LinksOnBothPathsAreCorruptAndNothingIsWritten) {
    // The closing backslash is taken off, as links are listed as folder names without one.
    os.links = {std::string(kFolder, std::strlen(kFolder) - 1), "C:\\Temp"};
    writePayload();
    EXPECT_EQ(place(), Next::Stop);
    EXPECT_EQ(state.run.exitCode, kExitFailed);
    EXPECT_EQ(lastBoxText(), VEXA_TEXT_CORRUPT);
    // An empty file may remain, since picking a temporary name can create one. Content is allowed
    // in the launcher's own file alone.
    for (const auto& [path, content] : os.files) EXPECT_TRUE(content.empty() || path == os.executable) << path;
}

TEST_F(Placement, ALocationsTransformBelowALinkFallsBackToATemporaryName) {
    const char location[] = "\\\\server\\share\\product.msi";
    std::vector<uint8_t> stored = bytesOf(location);
    file = stored;
    AppendChunk(file, transforms[0]);
    setSelfFile(file);
    streamsStart = static_cast<int64_t>(stored.size());
    state.payloadSettings.setText(kPackageLocationLength, location);
    block().lengthTable[kPackageLocationLength] = static_cast<uint8_t>(stored.size());
    // The package is not placed at all here, so the link matters for the transform alone, which
    // then takes the temporary name itself.
    os.links = {"C:\\Program Files\\Common Files"};
    state.run.languageIndex = 1;
    ASSERT_EQ(place(), Next::Continue);
    EXPECT_EQ(state.handoff.transformPath.c_str(), std::string("C:\\Temp\\KVB1.TMP"));
    EXPECT_EQ(os.files["C:\\Temp\\KVB1.TMP"], transforms[0]);
}

struct SideCase {
    const char* productFile;
    int language;
    const char* languageFile;
    const char* packagePath;
    const char* transformPath;
};

TEST_F(Placement, SideConfigurationNamesFilesBesideTheLauncher) {
    // The language file's ending decides: .mst in any case is kept as written and passed as a
    // transform, while setup_de.msi takes the place of the product's package. An empty entry keeps
    // the plain package. A URL is not put below the launcher's folder, even with its scheme in
    // capitals.
    const SideCase cases[] = {
        {"setup.msi", 0, "", "C:\\Setup\\setup.msi", ""},
        {"HTTP://host/setup.msi", 0, "", "HTTP://host/setup.msi", ""},
        {"setup.msi", 2, "de.MST", "C:\\Setup\\setup.msi", "de.MST"},
        {"setup.msi", 2, "setup_de.msi", "C:\\Setup\\setup_de.msi", ""},
        {"setup.msi", 2, ".mst", "C:\\Setup\\setup.msi", ".mst"},
        {"setup.msi", 2, "", "C:\\Setup\\setup.msi", ""},
    };
    for (const auto& c : cases) {
        state.run.languageIndex = c.language;
        // The key carries the language's number, so LanguageFile2 is read for index 2.
        useSideFile(std::string("[VexaInstaller]\nProductFile=") + c.productFile + "\nLanguageFile2=" +
                    c.languageFile + "\n");
        ASSERT_EQ(place(), Next::Continue);
        EXPECT_EQ(state.handoff.packagePath.c_str(), std::string(c.packagePath)) << c.languageFile;
        EXPECT_EQ(state.handoff.transformPath.c_str(), std::string(c.transformPath)) << c.languageFile;
    }
    EXPECT_TRUE(os.files.empty() || !os.fileExists("C:\\Setup\\setup.msi"));   // nothing is created
}

}  // namespace
}  // namespace vexa::test
