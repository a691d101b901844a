// The stub's resources as vexapack rewrites them: the tree written and read
// back, its placement before .VEXA (also when a packed launcher is the stub),
// the manifest, the version resource, and the refusals of bad icons, levels
// and damaged trees.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "pack/payload_build.h"
#include "cli/commands.h"
#include "format/byte_source.h"
#include "format/config_block.h"
#include "format/config_block_writer.h"
#include "format/payload_layout.h"
#include "format/setting_keys.h"
#include "pack_error.h"
#include "pe/identity_readback.h"
#include "pe/pe_stub.h"
#include "pe/stub_identity.h"
#include "pe/stub_resources.h"
#include "unit/vexapack_fixture.h"
#include "unit/vexapack_msi_fixture.h"

namespace {

using vexapack::Resource;
using vexapack::ResourceKey;
using vexatest::get32;

// Fills the four fields that tests compare and leaves the others, such as placedAt, as Resource
// sets them up. The arguments are taken by value and moved, so a case can write its bytes in
// place.
Resource resource(ResourceKey type, ResourceKey name, uint16_t language, std::vector<uint8_t> data) {
    Resource r;
    r.type = std::move(type);
    r.name = std::move(name);
    r.language = language;
    r.data = std::move(data);
    return r;
}

ResourceKey id(uint16_t number) { return ResourceKey::number(number); }
// A key that goes by its text: the number beside it is 0. Comparing it with id(0) must still tell
// the two apart, which is why the order checks below ask named() before they look at id.
ResourceKey named(const char16_t* text) { return {0, text}; }

// Compares key, language and bytes but not placedAt: a resource made by resource() has no place in
// a file yet, while one read back from a stub does.
bool sameResource(const Resource& a, const Resource& b) {
    return a.type == b.type && a.name == b.name && a.language == b.language && a.data == b.data;
}

// A stub shaped like the launcher's: its resource tree inside another
// section (.text here, as the launcher's lies in .data), .VEXA last.
std::vector<uint8_t> stubWithResources(const std::vector<Resource>& resources) {
    // The tree's data entries hold addresses, not offsets within the tree, so the base 0x1000
    // given to the writer must be the address put into the resource directory below. File offset
    // 4096 is where that address lies in the stub.
    std::vector<uint8_t> file = vexatest::makeStub();
    const std::vector<uint8_t> tree = vexapack::writeResourceTree(resources, 0x1000);
    // The tree has the 4096 bytes from file offset 4096 up to 8192. A longer one would be copied
    // over what follows, so a test that adds large resources has to stay below this.
    EXPECT_LE(tree.size(), 4096u);
    std::copy(tree.begin(), tree.end(), file.begin() + 4096);
    // The resource entry of the PE32 data directories: 4 bytes of signature and 20 of file header
    // make 24, the directories start 96 bytes into the optional header, and the resource table is
    // the third entry of 8 bytes. Its address comes first, its size 4 bytes later.
    const size_t directory = vexatest::kStubPe + 24 + 96 + 8 * 2;
    vexatest::put32(file, directory, 0x1000);
    vexatest::put32(file, directory + 4, static_cast<uint32_t>(tree.size()));
    return file;
}

// Seven resources, built once and shared by reference, so a test that wants to change one copies
// the list first. They are not in tree order: the named type stands between numbers, and the two
// of type 5 are apart with 110 before 109. The writer has to sort them, and tests look resources
// up instead of comparing by position.
const std::vector<Resource>& launcherLikeResources() {
    static const std::vector<Resource> resources = {
        resource(id(5), id(110), 1033, {1, 2, 3}),
        resource(named(u"AVI"), id(112), 1033, vexatest::randomBytes(1332, 1)),
        resource(id(6), id(1), 1033, {9}),
        resource(id(5), id(109), 1033, {4, 5}),
        resource(id(24), id(1), 1033, {'<', 'x', '/', '>'}),
        resource(id(3), id(1), 1033, {7, 7}),
        resource(id(14), id(1), 1033, {8}),
    };
    return resources;
}

// Each list is written into a stub, parsed and read again. Equal counts together with finding each
// expected resource show that nothing was lost or added, whatever order the reader returns.
TEST(StubResources, TreesReadBackAsWritten) {
    struct Case {
        const char* what;
        std::vector<Resource> resources;
    };
    // The cases cover the shapes a tree can take: data of length 0, a name level and a type level
    // that mix texts with numbers, two leaves below one name, and one text used both as a type and
    // as a name.
    const Case cases[] = {
        {"one resource", {resource(id(16), id(1), 1033, {1, 2, 3, 4, 5})}},
        {"an empty resource", {resource(id(10), id(7), 0, {})}},
        {"named type and name, numbers", {resource(named(u"AVI"), id(112), 1033, {1}),
                                          resource(id(24), named(u"SETUP"), 1033, {2, 3}),
                                          resource(id(5), id(110), 1033, {4})}},
        {"one name in two languages", {resource(id(6), id(1), 1031, {1}), resource(id(6), id(1), 1033, {2})}},
        {"names sharing a text", {resource(named(u"CLIP"), named(u"CLIP"), 1033, {1}),
                                  resource(named(u"CLIP"), id(2), 1033, {2})}},
        {"the launcher's", launcherLikeResources()},
    };
    for (const Case& c : cases) {
        vexapack::StubImage stub = vexapack::parseStub(stubWithResources(c.resources), "stub.exe");
        std::vector<Resource> read = vexapack::readStubResources(stub, "stub.exe");
        ASSERT_EQ(read.size(), c.resources.size()) << c.what;
        for (const Resource& expected : c.resources)
            EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const Resource& r) { return sameResource(r, expected); }))
                << c.what;
        // The loader's binary search needs names first, then ascending numbers.
        for (size_t i = 1; i < read.size(); ++i) {
            // Only the type level is compared here. A number followed by a name is the wrong
            // order. Equal numbers are allowed, because neighbours can share a type, as the two of
            // type 5 in the launcher's list do. A list of one has no pair to compare.
            const ResourceKey &a = read[i - 1].type, &b = read[i].type;
            EXPECT_FALSE(!a.named() && b.named()) << c.what;
            if (!a.named() && !b.named()) EXPECT_LE(a.id, b.id) << c.what;
        }
    }
}

// Follows one stub through two rounds. First the new section is put in and the headers are checked
// field by field; then the result gets a payload, is parsed as a stub itself and goes through the
// same install, which must leave its size and bytes as they were.
TEST(StubResources, SectionGoesBeforeVexaAndIsReplacedWhenPackedAgain) {
    vexapack::StubImage stub = vexapack::parseStub(stubWithResources(launcherLikeResources()), "stub.exe");
    std::vector<Resource> resources = vexapack::readStubResources(stub, "stub.exe");
    // The launcher-like list holds no type 16, so this makes eight resources out of seven. The
    // 3000 bytes are new to the file, unlike the seven that already have a place in .text.
    vexapack::putResource(resources, resource(id(16), id(1), 1033, vexatest::randomBytes(3000, 2)));
    vexapack::installStubResources(stub, resources, "stub.exe");

    const std::vector<uint8_t>& bytes = stub.prefix;
    // A section header takes 40 bytes, so table + 40 is the second section and table + 80 the
    // third. Within a header the address is at 12, the size in the file at 16 and the file offset
    // at 20.
    const size_t pe = vexatest::kStubPe, table = vexatest::kStubSectionTable;
    EXPECT_EQ(bytes[pe + 6], 3);                                          // .text, .rsrc, .VEXA
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[table + 40]), 5), ".rsrc");
    EXPECT_EQ(get32(bytes, table + 40 + 12), 0x2000u);                    // where .VEXA was
    EXPECT_EQ(get32(bytes, table + 40 + 20), 8192u);
    // Had the AVI data of 1332 bytes been copied along with the new 3000, the 4332 bytes would not
    // fit into 4096. This size therefore also shows that old data was left where it was.
    EXPECT_EQ(get32(bytes, table + 40 + 16), 4096u);   // the tree and the new 3000 bytes; the rest stays in .text
    EXPECT_EQ(get32(bytes, pe + 24 + 96 + 16), 0x2000u);                  // the resource directory
    EXPECT_EQ(stub.sectionHeader, table + 80);
    EXPECT_EQ(get32(bytes, table + 80 + 12), 0x3000u);                    // .VEXA behind it
    EXPECT_EQ(get32(bytes, table + 80 + 20), 8192u + 4096u);
    // The parsed fields must move together with the header bytes: sectionHeader goes on by one
    // header of 40 bytes and rawOffset by the 4096 bytes of the new section. Later steps such as
    // fitPayload work from this StubImage.
    EXPECT_EQ(stub.rawOffset, 8192u + 4096u);
    std::vector<Resource> packedResources = vexapack::readStubResources(stub, "stub.exe");
    // Addresses below 0x2000 lie in .text. The types on the right are those of the launcher-like
    // list, so the comparison holds in both directions: the old resources keep their place, and
    // the added type 16 must be at 0x2000 or above.
    for (const Resource& r : packedResources)
        EXPECT_EQ(r.placedAt < 0x2000, r.type == id(5) || r.type == named(u"AVI") || r.type == id(6) ||
                                           r.type == id(24) || r.type == id(3) || r.type == id(14));
    // The prefix ends exactly where the data of .VEXA begins, so a payload can be appended to it
    // directly, as is done next.
    EXPECT_EQ(bytes.size(), stub.rawOffset);

    // The same stub packed (a payload behind it), then used as the stub again.
    vexapack::StubImage packing = stub;
    // fitPayload works on a copy, so that stub keeps the state from before packing for the
    // comparison of offsets below. What it returns is the number of payload bytes the file has to
    // hold behind the prefix.
    const uint32_t payload = vexapack::fitPayload(packing, 4096);
    std::vector<uint8_t> packed = packing.prefix;
    // The filler's content does not matter: from here on the test looks at the resources and the
    // prefix, not at the payload.
    packed.resize(packed.size() + payload, 0xAB);
    vexapack::StubImage again = vexapack::parseStub(packed, "packed.exe");
    std::vector<Resource> reread = vexapack::readStubResources(again, "packed.exe");
    EXPECT_EQ(reread.size(), resources.size());
    // Now the stub has a .rsrc section already. Adding a second one would push the payload 4096
    // bytes further with each round of packing; with the old one replaced, rawOffset stays at
    // 12288.
    vexapack::installStubResources(again, reread, "packed.exe");
    EXPECT_EQ(again.rawOffset, stub.rawOffset);   // replaced, not added
    // Compared with packing, not with stub, since again was parsed from the bytes of
    // packing.prefix, after fitPayload had worked on it.
    EXPECT_EQ(again.prefix, packing.prefix);
}

// The manifest exists twice, as the launcher's resource file and as text made by
// applicationManifest. They are compared byte for byte, line ends included, so a change to one has
// to be made in the other as well.
TEST(StubResources, ApplicationManifestIsTheStubsForTheDefaultLevel) {
    // Found from this source file's own path, so the path the compiler puts into __FILE__ must
    // still lead to the source tree when the test runs.
    const std::filesystem::path committed =
        std::filesystem::path(__FILE__).parent_path() / "../../src/root/resources/setup.manifest";
    const std::vector<uint8_t> file = vexatest::readFile(committed);
    // Stops with the path in the message; going on with an empty file would show up as a
    // difference in the text instead.
    ASSERT_FALSE(file.empty()) << committed;
    EXPECT_EQ(std::string(file.begin(), file.end()),
              vexapack::applicationManifest(vexapack::ExecutionLevel::RequireAdministrator));
    const std::string invoker = vexapack::applicationManifest(vexapack::ExecutionLevel::AsInvoker);
    // Both checks are needed: the first shows that the level asked for is there, the second that
    // it took the default's place and does not stand beside it.
    EXPECT_NE(invoker.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_EQ(invoker.find("requireAdministrator"), std::string::npos);
}

// Reads the bytes as little-endian pairs from offset 0, so a text is found only if it starts at an
// even offset. A last odd byte is dropped, and fewer than two bytes give an empty text.
std::u16string utf16(const std::string& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return text;
}

// Looks into the finished bytes instead of parsing them: the fixed numbers at their known offsets,
// the texts by searching the whole resource as UTF-16.
TEST(StubResources, VersionResourceCarriesNumbersAndTexts) {
    struct Case {
        const char* version;
        uint32_t ms, ls;
        std::string company;
        std::u16string companyShown;
    };
    // Each number of a version takes 16 bits, two to a word: 2.1.3 gives 2 and 1 in ms, 3 and 0 in
    // ls. A fifth number is left out, and text behind the numbers is ignored. 70000 is above
    // 65535, so that version gives 0 throughout, even for the 1 behind it.
    const Case cases[] = {
        {"2.1.3", 0x00020001, 0x00030000, "Contoso", u"Contoso"},
        {"1.2.3.4.5", 0x00010002, 0x00030004, "Caf\xC3\xA9", u"Caf\u00E9"},   // UTF-8
        {"10.0 beta", 0x000A0000, 0, "Caf\xE9", u"Caf\u00E9"},                  // not UTF-8: Latin-1
        {"beta", 0, 0, "", u""},
        {"70000.1", 0, 0, "A", u"A"},
    };
    for (const Case& c : cases) {
        vexapack::StubIdentity identity;
        identity.productName = "Writer";
        identity.productVersion = c.version;
        identity.companyName = c.company;
        identity.fileDescription = "Writer Setup";
        const std::vector<uint8_t> bytes = vexapack::versionResource(identity);
        // The least size that holds the fixed part: 6 bytes of lengths and type, 32 for
        // "VS_VERSION_INFO" with its terminator, 2 to align to 40, then 52 bytes of fixed numbers,
        // 92 in all. The reads at 40, 48 and 52 rely on it.
        ASSERT_GE(bytes.size(), 92u) << c.version;
        EXPECT_EQ(vexatest::get32(bytes, 0) & 0xFFFF, bytes.size()) << c.version;   // wLength: the whole
        EXPECT_EQ(get32(bytes, 40), 0xFEEF04BDu) << c.version;                      // after "VS_VERSION_INFO"
        EXPECT_EQ(get32(bytes, 48), c.ms) << c.version;
        EXPECT_EQ(get32(bytes, 52), c.ls) << c.version;
        const std::u16string text = utf16(std::string(bytes.begin(), bytes.end()));
        EXPECT_NE(text.find(u"ProductName"), std::u16string::npos) << c.version;
        // An empty company must leave out the entry with its name, not write one with an empty
        // value.
        EXPECT_EQ(text.find(u"CompanyName") != std::u16string::npos, !c.company.empty()) << c.version;
        // Without this condition the empty company would pass for nothing, because find reports an
        // empty text at position 0.
        if (!c.company.empty()) EXPECT_NE(text.find(c.companyShown), std::u16string::npos) << c.version;
    }
}

// Makes an icon file with a directory of 6 bytes, entries of 16 and one block of imageSize bytes.
// The entries share the same size and offset, so several images mean the same bytes. The sizes are
// not checked against each other, which lets a case describe an image outside the file.
std::vector<uint8_t> icoFile(uint16_t count, uint32_t imageSize, uint32_t offset, uint32_t firstWord = 40) {
    std::vector<uint8_t> file(6 + 16 * count + imageSize, 0);
    vexatest::put16(file, 2, 1);
    vexatest::put16(file, 4, count);
    for (uint16_t i = 0; i < count; ++i) {
        file[6 + 16 * i] = 16;
        vexatest::put32(file, 6 + 16 * i + 8, imageSize);
        vexatest::put32(file, 6 + 16 * i + 12, offset);
    }
    // The first word is set only where it falls behind the directory and inside the file. With
    // offset 0, as in the cases without image data, it would otherwise overwrite the directory.
    // The default 40 is the size of a bitmap header, by which an image is known as a bitmap.
    if (offset >= 6u + 16 * count && offset + 4 <= file.size()) vexatest::put32(file, offset, firstWord);
    return file;
}

TEST(StubResources, IconFilesBecomeIconsAndOneGroup) {
    // Two images need a directory of 6 + 2 * 16 = 38 bytes, so offset 38 is the first byte of
    // image data.
    const std::vector<Resource> icons = vexapack::iconResources(icoFile(2, 100, 38), "a.ico");
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_EQ(icons[0].type, id(vexapack::kIconType));
    EXPECT_EQ(icons[1].name, id(2));
    EXPECT_EQ(icons[0].data.size(), 100u);
    const Resource& group = icons[2];
    EXPECT_EQ(group.type, id(vexapack::kGroupIconType));
    // A group entry has 14 bytes where the file's entry has 16: the last field is a 2-byte
    // resource number instead of a 4-byte offset. The second entry's number is therefore at 6 + 14
    // + 12, and it must match the name of icons[1].
    ASSERT_EQ(group.data.size(), 6u + 2 * 14);
    EXPECT_EQ(group.data[6 + 14 + 12], 2);   // the second entry names icon 2
}

// Two places can refuse a key: iconResources for what an icon file holds, and readStubIdentity for
// values in the INI. Both must throw a PackError whose text starts with or contains the key.
TEST(StubResources, BadIconsAndLevelsAreRefusedNamingKeyAndFile) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* fault;
    };
    std::vector<uint8_t> notIco = icoFile(1, 100, 22);
    notIco[2] = 2;   // a cursor file
    // Three entries need 6 + 3 * 16 = 54 bytes. With 20 left the header is whole and its count is
    // readable, but the directory ends inside the first entry.
    std::vector<uint8_t> cutShort = icoFile(3, 0, 0);
    cutShort.resize(20);
    // With one image the data starts at 22 and the file ends at 122. Offset 60 with 100 bytes
    // would end at 160, so that image lies outside although its start does not. The last case has
    // a well-placed image whose first word is 12, not 40.
    const Case cases[] = {
        {"empty", {}, "no icon directory"},
        {"a cursor", notIco, "no icon directory"},
        {"no images", icoFile(0, 0, 0), "0 images"},
        {"directory cut short", cutShort, "directory runs past"},
        {"image outside", icoFile(1, 100, 60), "lies outside"},
        {"neither bitmap nor png", icoFile(1, 100, 22, 12), "neither a bitmap"},
    };
    for (const Case& c : cases) {
        try {
            vexapack::iconResources(c.file, "art/bad.ico");
            ADD_FAILURE() << c.what;
        } catch (const vexapack::PackError& error) {
            const std::string message = error.what();
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with the key and the file name.
            EXPECT_EQ(message.rfind("Icon: art/bad.ico: not an icon file", 0), 0u) << c.what << ": " << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << c.what << ": " << message;
        }
    }

    // Values refused when the INI is read. The text of 255 bytes is one more than the limit of
    // 254. For the missing icon only the key is compared, as the rest of the message is not pinned
    // down here.
    const struct {
        std::vector<std::pair<std::string, std::string>> keys;
        const char* message;
    } inis[] = {
        {{{"ExecutionLevel", "admin"}}, "ExecutionLevel: \"admin\" is not requireAdministrator"},
        {{{"Icon", "missing.ico"}}, "Icon: "},
        {{{"LegalCopyright", std::string(255, 'c')}}, "LegalCopyright: 255 bytes, at most 254"},
    };
    for (const auto& ini : inis) {
        vexatest::Scratch dir;
        auto keys = ini.keys;
        // The keys common to the three cases come after the one under test; each case gets a
        // directory of its own.
        keys.push_back({"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AB}"});
        keys.push_back({"ProductVersion", "1"});
        keys.push_back({"PackageLocation", "x.msi"});
        try {
            vexapack::readStubIdentity(vexapack::IniSection::read(dir.writeIni(keys), "VexaInstaller"), dir.path());
            ADD_FAILURE() << ini.message;
        } catch (const vexapack::PackError& error) {
            EXPECT_NE(std::string(error.what()).find(ini.message), std::string::npos) << error.what();
        }
    }
}

// Overwrites one field of a good tree per case, so the refusal comes from that field. The message
// must name the stub and its resource directory.
TEST(StubResources, DamagedTreesAreRefused) {
    // The tree of one resource at file offset 4096: three directories of one
    // entry (24 bytes each), then the data entry.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        bool word;
    };
    // A directory has 16 bytes of header, with the count of numbered entries at 14, then entries
    // of 8 bytes whose target is at 4. The directories are at 0, 24 and 48, the data entry at 72.
    // The top bit of a target means a directory, so 0x80000000 at the language level points back
    // to the root, and 0x90000 replaces the address of the data.
    const Case cases[] = {
        {"an entry count past the end", 4096 + 14, 0x7FFF, true},
        {"a subdirectory past the end", 4096 + 16 + 4, 0x80000000 | 0xFFF0, false},
        {"a language level that is a directory", 4096 + 48 + 16 + 4, 0x80000000, false},
        {"data outside every section", 4096 + 72, 0x90000, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = stubWithResources({resource(id(16), id(1), 1033, {1, 2, 3})});
        // The count is a 16-bit field directly before the first entry; writing 32 bits there would
        // change the entry's number as well.
        if (c.word) vexatest::put16(file, c.at, static_cast<uint16_t>(c.value));
        else vexatest::put32(file, c.at, c.value);
        // Parsing stays outside the try: the damage is in the tree, so parseStub has to accept the
        // file and the refusal must come from readStubResources.
        vexapack::StubImage stub = vexapack::parseStub(file, "stub.exe");
        try {
            vexapack::readStubResources(stub, "stub.exe");
            ADD_FAILURE() << c.what;
        } catch (const vexapack::PackError& error) {
            EXPECT_NE(std::string(error.what()).find("stub.exe: not a usable stub: its resource directory"),
                      std::string::npos)
                << c.what << ": " << error.what();
        }
    }
}

// Found by the stub resources fuzz target: a rewrite would keep one of the
// two. The tree of two languages of one resource: three directories (the
// last with two entries), so the leaves stand at 64 and 72.
TEST(StubResources, TwoResourcesOfOneTypeNameAndLanguageAreRefused) {
    std::vector<uint8_t> file =
        stubWithResources({resource(id(16), id(1), 1031, {1}), resource(id(16), id(1), 1033, {2})});
    // Shows first that the tree with 1031 and 1033 is read as two resources, so the refusal below
    // is due to the changed language alone.
    ASSERT_EQ(vexapack::readStubResources(vexapack::parseStub(file, "stub.exe"), "stub.exe").size(), 2u);
    // The first leaf's language is at 48 + 16 = 64. Changing 1031 to 1033 gives both leaves the
    // same type, name and language.
    vexatest::put32(file, 4096 + 64, 1033);
    vexapack::StubImage stub = vexapack::parseStub(file, "stub.exe");
    try {
        vexapack::readStubResources(stub, "stub.exe");
        ADD_FAILURE() << "read a tree that holds one resource twice";
    } catch (const vexapack::PackError& error) {
        EXPECT_NE(std::string(error.what()).find("stub.exe: not a usable stub: its resource directory holds two "
                                                 "resources of one type, name and language"),
                  std::string::npos)
            << error.what();
    }
}

// Through `vexapack build`: the launcher's own locator finds the payload
// behind the new section, and a bad Icon stops the build naming key and file.
TEST(StubResources, BuildWritesTheIdentityAndTheLauncherStillFindsItsPayload) {
    // Runs the whole build and checks the result from two sides: the launcher's locator finds the
    // payload, and vexapack's own reader finds the resources.
    vexatest::Scratch dir;
    vexatest::writeFile(dir / "stub.exe", stubWithResources(launcherLikeResources()));
    vexatest::writeMsi(dir / "p.msi", {{"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AB}"},
                                       {"ProductVersion", "3.1"}, {"ProductName", "Writer"}},
                       5000, 3);
    // Six bytes are a whole icon header: type 2, a cursor, and a count of 1. The type is what the
    // message below refuses.
    vexatest::writeFile(dir / "bad.ico", {0, 0, 2, 0, 1, 0});
    std::vector<std::pair<std::string, std::string>> keys = {
        {"ProductName", "Writer"}, {"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AB}"},
        {"ProductVersion", "3.1"}, {"PackageFile", "p.msi"}, {"ExecutionLevel", "asInvoker"}};
    vexapack::ProgressSink quiet;
    vexapack::buildSetup(dir.writeIni(keys), dir / "setup.exe", dir / "stub.exe", quiet);

    const std::vector<uint8_t> packed = vexatest::readFile(dir / "setup.exe");
    vexa::MemoryByteSource source(packed.data(), packed.size());
    uint8_t probe[vexa::kHeaderProbeSize] = {};
    vexa::PayloadSection section;
    // The locator reads the finished file through the same source interface with a probe buffer of
    // the size it asks for. The checks after this use section, so the test stops if no payload is
    // found.
    ASSERT_EQ(vexa::locatePayloadSection(source, probe, section), vexa::SectionSearch::Payload);
    EXPECT_EQ(section.rawOffset, 8192u + 4096u);
    // The header inside the payload stores the size of the finished file, which has to include the
    // new resource section in front of it.
    EXPECT_EQ(get32(packed, section.rawOffset + vexa::kExpectedFileSizeOffset), packed.size());
    vexapack::StubImage image = vexapack::parseStub(packed, "setup.exe");
    std::vector<Resource> resources = vexapack::readStubResources(image, "setup.exe");
    // One more than the stub had: the version resource is new, while the manifest replaced the
    // stub's own resource of type 24.
    EXPECT_EQ(resources.size(), launcherLikeResources().size() + 1);   // and the version resource
    const auto manifest = std::find_if(resources.begin(), resources.end(),
                                       [](const Resource& r) { return r.type == id(vexapack::kManifestType); });
    ASSERT_NE(manifest, resources.end());
    EXPECT_NE(std::string(manifest->data.begin(), manifest->data.end()).find("level=\"asInvoker\""), std::string::npos);

    keys.push_back({"Icon", "bad.ico"});
    try {
        // Written to a name not used before, so that the last check can tell that the failed build
        // left no file behind. The message has the full path of the icon, though the INI gives
        // just its name.
        vexapack::buildSetup(dir.writeIni(keys), dir / "other.exe", dir / "stub.exe", quiet);
        ADD_FAILURE() << "a cursor file was taken as the icon";
    } catch (const vexapack::PackError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Icon: " + (dir / "bad.ico").string() + ": not an icon file", 0), 0u)
            << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "other.exe"));
}

struct CommandRun {
    int exit = -1;
    std::string out, err;
};

// vexapack with a launcher-like stub built in.
CommandRun runWithBuiltIn(const std::vector<uint8_t>& builtIn, const std::vector<std::string>& arguments) {
    // The stub path is left empty, so that the built-in bytes serve unless the arguments name a
    // stub with --stub. The span does not copy them; builtIn has to live until runCommand returns,
    // which the reference parameter ensures.
    std::ostringstream out, err;
    vexapack::CommandContext context{out, err, {}, false, std::span<const uint8_t>(builtIn.data(), builtIn.size())};
    CommandRun run;
    run.exit = vexapack::runCommand(arguments, context);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Two images with different bytes, so that a swap or a doubled image changes the file. The 120
// bytes from 38 on are split into halves of 60, at 38 and at 98.
std::vector<uint8_t> twoImageIcon() {
    std::vector<uint8_t> file = icoFile(2, 120, 38);
    // Adding the position makes the halves differ but also spoils the first word, so the 40 that
    // marks a bitmap is written again at the start of each half.
    for (size_t i = 38; i < file.size(); ++i) file[i] = static_cast<uint8_t>(file[i] + i);
    vexatest::put32(file, 38, 40);
    vexatest::put32(file, 6 + 16 + 12, 38 + 60);   // the second image: the file's second half
    vexatest::put32(file, 6 + 8, 60);
    vexatest::put32(file, 6 + 16 + 8, 60);
    vexatest::put32(file, 38 + 60, 40);
    return file;
}

// Every resource key comes back from extract's setup.ini, and build makes
// the same bytes from it: with the built-in stub, and with --stub naming the
// original when another stub built it.
TEST(StubResources, ExtractWritesTheResourceKeysBackAndBuildMakesTheSameBytes) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    // Some values are given as empty, such as InternalName. That differs from not giving the key,
    // which stands for the default, and extract has to keep the difference or the rebuilt bytes
    // would change.
    const Case cases[] = {
        {"defaults", {}},
        {"asInvoker", {{"ExecutionLevel", "asInvoker"}}},
        {"texts", {{"ExecutionLevel", "highestAvailable"}, {"CompanyName", "Contoso"},
                   {"LegalCopyright", "\xC2\xA9 2026 Contoso"}, {"FileDescription", "Writer installer"}}},
        {"names", {{"OriginalFilename", "writer-setup.exe"}, {"InternalName", ""}}},
        {"icon", {{"Icon", "a.ico"}}},
        {"languages", {{"VexaInitLangDefault", "Deutsch,1031"}, {"Language1", "Polski,1045,1045"},
                       {"TransformFile1", "t.mst"}, {"Language2", "English,1033"}, {"TransformFile2", "t.mst"}}},
        {"everything", {{"ExecutionLevel", "asInvoker"}, {"CompanyName", "Caf\xC3\xA9"}, {"Icon", "a.ico"},
                        {"FileDescription", ""}, {"InternalName", "writer"}, {"Language1", "Deutsch,1031"},
                        {"TransformFile1", "t.mst"}}},
    };
    const std::vector<uint8_t> builtIn = stubWithResources(launcherLikeResources());
    // A copy with one dialog changed is enough to make a stub whose setups the built-in stub
    // cannot rebuild byte for byte.
    std::vector<Resource> otherResources = launcherLikeResources();
    otherResources[0].data = {9, 9, 9};   // another dialog
    for (const Case& c : cases) {
        for (bool withOtherStub : {false, true}) {
            const std::string what = std::string(c.name) + (withOtherStub ? ", another stub" : ", built-in stub");
            vexatest::Scratch dir;
            vexatest::writeFile(dir / "other-stub.exe", stubWithResources(otherResources));
            vexatest::writeMsi(dir / "p.msi", {}, 5000, 3);
            vexatest::writeTransform(dir / "t.mst");
            vexatest::writeFile(dir / "a.ico", twoImageIcon());
            std::vector<std::pair<std::string, std::string>> keys = {
                {"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AC}"}, {"ProductVersion", "3.1"},
                {"ProductName", "Writer"}, {"PackageFile", "p.msi"}};
            keys.insert(keys.end(), c.keys.begin(), c.keys.end());
            // By default the version resource takes the output's name. The rebuild below writes
            // again.exe, so it can match only if extract puts the name "Writer Setup.exe" into
            // setup.ini.
            const std::string setup = (dir / "Writer Setup.exe").string();
            std::vector<std::string> build{"build", dir.writeIni(keys).string(), "-o", setup};
            if (withOtherStub) build.insert(build.end(), {"--stub", (dir / "other-stub.exe").string()});
            ASSERT_EQ(runWithBuiltIn(builtIn, build).exit, 0) << what;

            const CommandRun extracted = runWithBuiltIn(builtIn, {"extract", setup, (dir / "x").string()});
            ASSERT_EQ(extracted.exit, 0) << what << extracted.err;
            // extract says on the error stream how to get the same bytes. The line end in the
            // built-in case matters: without it the text would also match the message that goes on
            // with --stub.
            const std::string same = withOtherStub ? "makes the same bytes again with --stub " + setup
                                                   : "makes the same bytes again\n";
            EXPECT_NE(extracted.err.find(same), std::string::npos) << what << extracted.err;
            // The finished setup can serve as the stub in both cases. Rebuilding without --stub is
            // tried only when the built-in stub made the setup.
            std::vector<std::vector<std::string>> rebuilds = {{"--stub", setup}};
            if (!withOtherStub) rebuilds.push_back({});
            for (const std::vector<std::string>& stub : rebuilds) {
                std::vector<std::string> again{"build", (dir / "x/setup.ini").string(), "-o",
                                               (dir / "again.exe").string()};
                again.insert(again.end(), stub.begin(), stub.end());
                const CommandRun rebuilt = runWithBuiltIn(builtIn, again);
                ASSERT_EQ(rebuilt.exit, 0) << what << rebuilt.err;
                EXPECT_EQ(vexatest::readFile(dir / "again.exe"), vexatest::readFile(setup))
                    << what << (stub.empty() ? "" : ", rebuilt with --stub");
            }
            // icon.ico must be there exactly when the case gave an Icon key; an icon that came
            // from the stub is not written out as the author's.
            EXPECT_EQ(std::filesystem::exists(dir / "x/icon.ico"), c.keys.end() != std::find_if(
                c.keys.begin(), c.keys.end(), [](const auto& key) { return key.first == "Icon"; })) << what;
        }
    }
}

// The version resource read back: the file's names (the output's by
// default) and one translation per language of the setup.
TEST(StubResources, VersionResourceNamesTheFileAndEveryLanguage) {
    vexatest::Scratch dir;
    vexatest::writeFile(dir / "stub.exe", stubWithResources(launcherLikeResources()));
    vexatest::writeMsi(dir / "p.msi", {}, 5000, 3);
    vexatest::writeTransform(dir / "t.mst");
    // Language1 lists two numbers, 1031 and 2055. The translations below hold 1031 but not 2055,
    // so a language adds its first number.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AD}"}, {"ProductVersion", "3.1"},
        {"ProductName", "Writer"}, {"PackageFile", "p.msi"}, {"Language1", "Deutsch,1031,2055"},
        {"TransformFile1", "t.mst"}, {"Language2", "Polski,1045"}, {"TransformFile2", "t.mst"}};
    vexapack::ProgressSink quiet;
    vexapack::buildSetup(dir.writeIni(keys), dir / "Writer-3.1.exe", dir / "stub.exe", quiet);
    vexapack::IdentityReadBack back = vexapack::readIdentityBack(dir / "Writer-3.1.exe");
    ASSERT_TRUE(back.hasVersion);
    EXPECT_EQ(back.versionText("OriginalFilename"), "Writer-3.1.exe");
    EXPECT_EQ(back.versionText("InternalName"), "Writer-3.1.exe");
    EXPECT_EQ(back.translations, (std::vector<uint16_t>{1033, 1031, 1045}));   // the first entry: English
    // 1200 is the Windows code page number for UTF-16, in which the version texts are stored.
    EXPECT_EQ(back.translationCodePages, (std::vector<uint16_t>{1200, 1200, 1200}));

    keys.push_back({"OriginalFilename", "writer.exe"});
    keys.push_back({"InternalName", ""});
    // The default language now is Polish, which takes the first place from English. Language2 has
    // 1045 too, and the number must not be listed twice, so {1045, 1031} remains.
    keys.push_back({"VexaInitLangDefault", "Polski,1045"});
    vexapack::buildSetup(dir.writeIni(keys), dir / "setup.exe", dir / "stub.exe", quiet);
    back = vexapack::readIdentityBack(dir / "setup.exe");
    EXPECT_EQ(back.versionText("OriginalFilename"), "writer.exe");
    // An empty value leaves the text out; it does not fall back to the output's name as the
    // missing key did above.
    EXPECT_FALSE(back.hasVersionText("InternalName"));
    EXPECT_EQ(back.translations, (std::vector<uint16_t>{1045, 1031}));
}

// A manifest that vexapack would not write cannot come back from setup.ini:
// extract names the manifest, not a stub that would not help.
TEST(StubResources, ExtractNamesTheResourceThatWouldNotComeBack) {
    // Changes one letter of the manifest inside a finished setup and expects extract to succeed
    // all the same, but to say which resource a rebuild would write differently.
    vexatest::Scratch dir;
    const std::vector<uint8_t> builtIn = stubWithResources(launcherLikeResources());
    vexatest::writeMsi(dir / "p.msi", {}, 5000, 3);
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AE}"}, {"ProductVersion", "3.1"},
        {"PackageFile", "p.msi"}, {"ExecutionLevel", "asInvoker"}};
    const std::string setup = (dir / "setup.exe").string();
    ASSERT_EQ(runWithBuiltIn(builtIn, {"build", dir.writeIni(keys).string(), "-o", setup}).exit, 0);
    std::vector<uint8_t> bytes = vexatest::readFile(setup);
    const std::string level = "level=\"asInvoker\"";
    auto at = std::search(bytes.begin(), bytes.end(), level.begin(), level.end());
    ASSERT_NE(at, bytes.end());
    // The text before the value, level=", has 7 characters, so index 7 is the first letter of
    // asInvoker. The change keeps the length, and with it the sizes and offsets in the file.
    at[7] = 'A';   // "AsInvoker": another tool's manifest
    vexatest::writeFile(setup, bytes);
    // The two messages have to appear even with -q, and the exit code stays 0, since the content
    // was extracted.
    const CommandRun extracted = runWithBuiltIn(builtIn, {"extract", setup, (dir / "x").string(), "-q"});
    EXPECT_EQ(extracted.exit, 0) << extracted.err;
    EXPECT_NE(extracted.err.find("the manifest is not the one vexapack build writes for level \"AsInvoker\""),
              std::string::npos) << extracted.err;
    EXPECT_NE(extracted.err.find("does not rebuild the same bytes: vexapack build writes the manifest otherwise "
                                 "than " + setup + " holds them"),
              std::string::npos) << extracted.err;
    // Naming a stub would be wrong advice here: build writes the manifest itself, whichever stub
    // it is given.
    EXPECT_EQ(extracted.err.find("--stub"), std::string::npos) << extracted.err;
}

}  // namespace

namespace {

// A value other than the default for one key, and how inspect --json shows
// it. Keys not named here get one by their kind, below.
struct KeyValue {
    vexa::Setting setting;
    // A name that is among the test's base keys replaces that value, and an empty text removes the
    // key, which is how a case gets rid of PackageFile.
    std::vector<std::pair<std::string, std::string>> keys;   // beside (or instead of) the base keys
    std::string shown;                                       // in inspect --json
    // Given to inspect as well as to extract, for what they can show only when told more, such as
    // the password.
    std::vector<std::string> extractOptions;
};

using vexa::Setting;

// Values for keys that need others beside them or that are shown in a form of their own. The texts
// in shown must match the JSON to the character, with its escapes: a path that starts with two
// backslashes has four there. An entry here goes before the values that valueOf would work out by
// itself.
const KeyValue kKeyValues[] = {
    {Setting::ProductCode, {{"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000EE}"}},
     "\"ProductCode\": \"{6A1B2C3D-0000-4000-8000-0000000000EE}\""},
    {Setting::ProductVersion, {{"ProductVersion", "7.2"}}, "\"ProductVersion\": \"7.2\""},
    {Setting::PackageFileName, {{"PackageFileName", "PRODUCT.TMP"}}, "\"PackageFileName\": \"PRODUCT.TMP\""},
    {Setting::PackageFile, {{"PackageFile", "big.msi"}}, "\"kind\": \"package\", \"number\": 0, \"offset\""},
    {Setting::PackageLocation, {{"PackageFile", ""}, {"PackageLocation", "\\\\server\\share\\p.msi"}},
     "\"PackageLocation\": \"\\\\\\\\server\\\\share\\\\p.msi\""},
    {Setting::ProductFile, {{"PackageFile", ""}, {"ProductFile", "big.msi"}}, "\"kind\": \"package\""},
    {Setting::TransformMSI, {{"PackageFile", "t.mst"}, {"TransformMSI", "product.msi"}},
     "\"TransformMSI\": \"product.msi\""},
    {Setting::Password, {{"Password", "Open Sesame"}}, "\"password\": \"matches\"", {"--password", "Open Sesame"}},
    {Setting::RuntimeVersion, {{"RuntimeVersion", "3.1.4000.2435"}}, "\"RuntimeVersion\": \"3.1.4000.2435\""},
    {Setting::RuntimeUpdateVersion, {{"RuntimeUpdateVersion", "2.0.2600.1"}}, "\"RuntimeVersion\": \"2.0.2600.1\""},
    {Setting::CharSet, {{"CharSet", "204"}}, "\"CharSet\": 204"},
    // A payload keeps no code page of its own: the one given comes back
    // through the font's character set, which names it too.
    {Setting::CodePage, {{"CodePage", "1250"}, {"CharSet", "238"}, {"ProductName", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"}},
     "\"ProductName\": \"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\""},
    {Setting::VexaInitLangDefault, {{"VexaInitLangDefault", "Deutsch,1031"}},
     "\"VexaInitLangDefault\": \"Deutsch,1031\""},
    {Setting::Language, {{"Language1", "Polski,1045"}, {"TransformFile1", "t.mst"}},
     "\"Language1\": \"Polski,1045\""},
    {Setting::TransformFile, {{"Language1", "Polski,1045"}, {"TransformFile1", "t.mst"}},
     "\"kind\": \"transform\", \"number\": 1"},
    {Setting::LanguageFile, {{"Language1", "Polski,1045"}, {"LanguageFile1", "t.mst"}},
     "\"kind\": \"transform\", \"number\": 1"},
    {Setting::ExecutionLevel, {{"ExecutionLevel", "asInvoker"}}, "\"ExecutionLevel\": \"asInvoker\""},
    {Setting::OriginalFilename, {{"OriginalFilename", "w.exe"}}, "\"OriginalFilename\": \"w.exe\""},
    {Setting::Icon, {{"Icon", "a.ico"}}, "\"Icon\": \"author\""},
};

// A runtime's keys: its file, its URL and size, its pin.
std::vector<std::pair<std::string, std::string>> runtimeKeys(Setting setting, std::string& shown) {
    // Looks for the runtime that the key belongs to by comparing it with the keys of each kind. A
    // key of no runtime falls through to the empty result and leaves shown untouched.
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds) {
        const vexa::RuntimeSettings keys = vexa::runtimeSettingsOf(kind);
        const std::string url = vexa::nameOf(keys.url), size = vexa::nameOf(keys.size);
        const std::string sha = vexa::nameOf(keys.sha256);
        const std::string pin = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        if (setting == keys.file || setting == keys.sideProgram) {
            // The text stops after the dash, so it matches whichever runtime the file belongs to.
            // nt.exe is a program the test writes into its directory.
            shown = "\"kind\": \"runtime-";
            return {{vexa::nameOf(setting), "nt.exe"}};
        }
        // URL and size are given as a pair, whichever of them is under test, and it is the size
        // that is looked for in the JSON. The hash needs both and is looked for itself.
        if (setting == keys.url || setting == keys.size) {
            shown = "\"" + size + "\": 1000000";
            return {{url, "http://h/x.exe"}, {size, "1000000"}};
        }
        if (setting == keys.sha256) {
            shown = "\"" + sha + "\": \"" + pin + "\"";
            return {{url, "http://h/x.exe"}, {size, "1000000"}, {sha, pin}};
        }
    }
    return {};
}

// An entry's keys: a packed one, or a download with its size and hash, each
// with the key's own value.
std::vector<std::pair<std::string, std::string>> prerequisiteKeys(Setting setting, std::string& shown) {
    const vexa::KeyInfo& key = vexa::keyOf(setting);
    // An empty result tells valueOf to go on to the next way of finding a value.
    if (key.store != vexa::KeyStore::Prerequisite) return {};
    const std::string pin = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::vector<std::pair<std::string, std::string>> keys = {{"Prerequisite1", "Vexa Prerequisite"}};
    // An entry is either a download or a packed file. The keys that describe a download get URL,
    // size and hash together; the others get a file.
    const bool downloaded = setting == Setting::PrerequisiteUrl || setting == Setting::PrerequisiteSize ||
                            setting == Setting::PrerequisiteHash;
    if (downloaded)
        keys.insert(keys.end(), {{"PrerequisiteUrl1", "http://h/a.exe"}, {"PrerequisiteSize1", "3"},
                                 {"PrerequisiteHash1", pin}});
    else
        keys.push_back({"PrerequisiteFile1", "nt.exe"});
    struct Own {
        Setting setting;
        const char* value;
    };
    const Own own[] = {{Setting::PrerequisiteCheck, "netfx"}, {Setting::PrerequisiteVersion, "4.8"},
                       {Setting::PrerequisiteArchitecture, "x64"}, {Setting::PrerequisiteArgs, "/passive"},
                       {Setting::PrerequisiteQuietArgs, "/q"}, {Setting::PrerequisiteExitCodes, "5=success"}};
    // The value expected for keys that the lists above already set. A new key of this store needs
    // its value either here or in own, or an empty one would be looked for.
    std::string value = setting == Setting::Prerequisite       ? "Vexa Prerequisite"
                        : setting == Setting::PrerequisiteUrl  ? "http://h/a.exe"
                        : setting == Setting::PrerequisiteSize ? "3"
                        : setting == Setting::PrerequisiteHash ? pin
                                                               : "";
    for (const Own& o : own)
        if (o.setting == setting) {
            // The version is given together with a check that it belongs to; the other keys in own
            // are added without a companion.
            if (setting == Setting::PrerequisiteVersion) keys.push_back({"PrerequisiteCheck1", "netfx"});
            keys.push_back({std::string(key.name) + "1", o.value});
            value = o.value;
        }
    shown = setting == Setting::PrerequisiteFile ? "\"kind\": \"prerequisite\", \"number\": 1"
                                                 : "\"" + std::string(key.name) + "1\": \"" + value + "\"";
    return keys;
}

// The value of a key that kKeyValues does not name: one by its kind.
KeyValue valueOf(const vexa::KeyInfo& key) {
    // Asked in this order: the table, the runtime keys, the prerequisite keys, then the kind of
    // the key. A key that fits none comes back with empty keys, on which the test stops and asks
    // for an entry in the table.
    for (const KeyValue& value : kKeyValues)
        if (value.setting == key.setting) return value;
    KeyValue value{key.setting, {}, "", {}};
    value.keys = runtimeKeys(key.setting, value.shown);
    if (!value.keys.empty()) return value;
    value.keys = prerequisiteKeys(key.setting, value.shown);
    if (!value.keys.empty()) return value;
    const std::string name = key.name;
    if (key.kind == vexa::KeyKind::Flag || key.kind == vexa::KeyKind::Number) {
        // A flag turns to its opposite, 1 - 0 = 1 or 1 - 1 = 0. A number takes the low end of its
        // range, or one more if that is its default: with low 0, a default of 5 gives 0 and a
        // default of 0 gives 1.
        const int32_t other = key.kind == vexa::KeyKind::Flag ? 1 - key.numberDefault
                              : key.numberDefault == key.low ? key.low + 1 : key.low;
        value.keys = {{name, std::to_string(other)}};
        value.shown = "\"" + name + "\": " + std::to_string(other);
    } else if (key.kind == vexa::KeyKind::Text) {
        // The key's own name is part of the text, so a value stored under the wrong key is
        // noticed. Language1 and its transform are given along because a key kept per language
        // takes the number 1 and needs that language.
        const std::string text = "Vexa " + name;
        value.keys = {{key.perLanguage ? name + "1" : name, text}, {"Language1", "Polski,1045"},
                      {"TransformFile1", "t.mst"}};
        value.shown = "\"" + (key.perLanguage ? name + "1" : name) + "\": \"" + text + "\"";
    }
    return value;
}

}  // namespace

// Every key that vexapack packs comes back: built with a value other than
// its default, extract writes it into setup.ini, the rebuild makes the same
// bytes, and inspect --json shows the value. A reader or writer that drops
// a key, wherever the key table says it is stored, fails here.
TEST(KeyTable, EveryKeyComesBackThroughExtractAndInspect) {
    // One setup is built, extracted, rebuilt and inspected for each key. A step that fails is
    // recorded and the loop goes on with the next key, so that one run names the failing keys
    // together.
    const std::vector<uint8_t> builtIn = stubWithResources(launcherLikeResources());
    for (const vexa::KeyInfo& key : vexa::kSettingKeys) {
        if (!(key.readBy & vexa::kReadByVexapack)) continue;
        const KeyValue value = valueOf(key);
        ASSERT_FALSE(value.keys.empty()) << key.name << ": give the key a value in kKeyValues";
        vexatest::Scratch dir;
        vexatest::writeMsi(dir / "p.msi", {}, 5000, 3);
        // The files that the values above refer to by name are written for every key, needed or
        // not, so a new value can use them without more setup.
        vexatest::writeMsi(dir / "big.msi", {}, 70001, 4);
        vexatest::writeTransform(dir / "t.mst");
        vexatest::writeProgram(dir / "nt.exe", 999, 6);
        vexatest::writeFile(dir / "a.ico", twoImageIcon());
        std::vector<std::pair<std::string, std::string>> keys = {
            {"ProductCode", "{6A1B2C3D-0000-4000-8000-0000000000AE}"}, {"ProductVersion", "3.1"},
            {"ProductName", "Writer"}, {"PackageFile", "p.msi"}};
        for (const auto& [name, text] : value.keys) {
            // The base keys must not appear twice in the INI, so a value given for one of them is
            // put in its place.
            auto same = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == name; });
            if (same != keys.end()) same->second = text;
            else keys.emplace_back(name, text);
        }
        // Comes after the replacing, since an empty text there means that the base key has to go:
        // PackageLocation stands instead of PackageFile, not beside it.
        std::erase_if(keys, [](const auto& k) { return k.second.empty(); });
        const std::string setup = (dir / "setup.exe").string();
        const CommandRun built = runWithBuiltIn(builtIn, {"build", dir.writeIni(keys).string(), "-o", setup});
        EXPECT_EQ(built.exit, 0) << key.name << built.err;
        if (built.exit != 0) continue;

        std::vector<std::string> extract{"extract", setup, (dir / "x").string()};
        extract.insert(extract.end(), value.extractOptions.begin(), value.extractOptions.end());
        const CommandRun extracted = runWithBuiltIn(builtIn, extract);
        EXPECT_EQ(extracted.exit, 0) << key.name << extracted.err;
        if (extracted.exit != 0) continue;
        // The packed setup is its own stub here, and the output has another name, so the name from
        // the first build must come back through setup.ini too.
        const CommandRun rebuilt = runWithBuiltIn(
            builtIn, {"build", (dir / "x/setup.ini").string(), "-o", (dir / "again.exe").string(), "--stub", setup});
        EXPECT_EQ(rebuilt.exit, 0) << key.name << rebuilt.err;
        if (rebuilt.exit != 0) continue;
        EXPECT_EQ(vexatest::readFile(dir / "again.exe"), vexatest::readFile(setup)) << key.name;

        std::vector<std::string> inspect{"inspect", "--json", setup};
        inspect.insert(inspect.end(), value.extractOptions.begin(), value.extractOptions.end());
        const CommandRun shown = runWithBuiltIn(builtIn, inspect);
        EXPECT_NE(shown.out.find(value.shown), std::string::npos) << key.name << ": " << value.shown << "\n" << shown.out;

        // inspect's text names what the options record holds.
        if (key.store == vexa::KeyStore::OptionFlag || key.store == vexa::KeyStore::OptionField ||
            key.store == vexa::KeyStore::LauncherText) {
            // Takes out --json, the second word, and keeps the rest, so that a password given
            // before is still passed.
            inspect.erase(inspect.begin() + 1);
            const std::string text = runWithBuiltIn(builtIn, inspect).out;
            const std::string name = key.perLanguage ? std::string(key.name) + "1" : std::string(key.name);
            // The blank behind the name keeps a key from matching a longer one that starts the
            // same way, as Runtime9X does with Runtime9XUrl.
            const size_t line = text.find("  " + name + " ");
            auto given = std::find_if(value.keys.begin(), value.keys.end(), [&](const auto& k) { return k.first == name; });
            // The value is taken from the INI keys, not from shown, because the text form has no
            // JSON quoting. Stops if the key is missing, since given is read next.
            ASSERT_NE(given, value.keys.end()) << name;
            const std::string stored = given->second;
            // The test for npos has to come first, as substr would throw for such a position. The
            // search is kept to the key's own line, so that the same value on another line does
            // not count; without a line end it runs to the end of the text.
            EXPECT_TRUE(line != std::string::npos &&
                        text.substr(line, text.find('\n', line) - line).find(stored) != std::string::npos)
                << key.name << ": " << stored << "\n" << text;
        }
    }
}
