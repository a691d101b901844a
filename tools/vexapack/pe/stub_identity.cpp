#include "pe/stub_identity.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "pack_error.h"
#include "format/little_endian.h"
#include "format/setting_keys.h"
#include "text/unicode.h"

namespace vexapack {

namespace {

using vexa::Setting;

constexpr size_t kMaxTextBytes = 254;      // as the payload's texts
constexpr size_t kMaxIconFileBytes = 1 << 20;
constexpr size_t kMaxIconImages = 64;

std::string keyName(Setting setting) { return vexa::nameOf(setting); }

struct LevelName {
    ExecutionLevel level;
    const char* name;
};
// The spelling here goes into the manifest as it stands, and levelName falls back to the first
// row, so the order matters.
constexpr LevelName kLevelNames[] = {
    {ExecutionLevel::RequireAdministrator, "requireAdministrator"},
    {ExecutionLevel::HighestAvailable, "highestAvailable"},
    {ExecutionLevel::AsInvoker, "asInvoker"},
};

// level has no initial value; it is read only when levelOfName has returned true and thus set it.
ExecutionLevel parseLevel(const std::string& text) {
    ExecutionLevel level;
    if (levelOfName(text, level)) return level;
    throw PackError(keyName(Setting::ExecutionLevel) + ": \"" + text +
                    "\" is not requireAdministrator, highestAvailable or asInvoker");
}

// The limit counts bytes, not characters: 127 two-byte UTF-8 letters just fit. It also applies to
// the fallback, so a default text built from another setting can be refused.
std::string boundedText(const IniSection& ini, Setting setting, const std::string& fallback = "") {
    std::string text = ini.text(vexa::nameOf(setting), fallback);
    if (text.size() > kMaxTextBytes)
        throw PackError(keyName(setting) + ": " + std::to_string(text.size()) + " bytes, at most " +
                        std::to_string(kMaxTextBytes) + " fit");
    return text;
}

// UTF-8 when the bytes are valid UTF-8 (of the Basic Multilingual Plane or
// beyond), else each byte as the Latin-1 character of its value.
std::u16string wideText(const std::string& text) {
    std::u16string wide;
    for (size_t i = 0; i < text.size();) {
        char32_t character = 0;
        const size_t length = decodeUtf8(text, i, character);
        if (length == 0) break;
        appendUtf16(wide, character);
        i += length;
        if (i == text.size()) return wide;
    }
    if (text.empty()) return {};
    wide.clear();
    for (unsigned char byte : text) wide.push_back(byte);
    return wide;
}

// "1.2.3" -> {1, 2, 3, 0}; the numbers up to the first part that is none.
void versionNumbers(const std::string& text, uint16_t (&parts)[4]) {
    size_t at = 0;
    for (uint16_t& part : parts) {
        size_t end = at;
        uint32_t value = 0;
        while (end < text.size() && end - at < 5 && text[end] >= '0' && text[end] <= '9')
            value = value * 10 + static_cast<uint32_t>(text[end++] - '0');
        if (end == at || value > 0xFFFF) return;
        part = static_cast<uint16_t>(value);
        if (end >= text.size() || text[end] != '.') return;
        at = end + 1;
    }
}

// One node of a VS_VERSIONINFO: length, value length, type, key, value,
// children, each part aligned to 4 bytes.
class VersionNode {
public:
    // The first six bytes are room for the three header words, which bytes() fills in once the
    // lengths are known. The value has to be set before children are added, since everything is
    // appended in call order.
    VersionNode(const std::u16string& key, bool textValue) : textValue_(textValue) {
        bytes_.resize(6);
        appendText(key);
        align();
    }

    void setText(const std::u16string& value) {
        appendText(value);
        valueLength_ = static_cast<uint16_t>(value.size() + 1);   // in characters, with the terminator
        align();
    }

    // Unlike setText, the value length here counts bytes.
    void setBinary(const std::vector<uint8_t>& value) {
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        valueLength_ = static_cast<uint16_t>(value.size());
        align();
    }

    // The child is copied as it is now, so it must be complete before it is added; later changes
    // to it would not arrive here. Each child starts at a multiple of 4 in its parent, so padding
    // counted from the child's own start stays right in the finished resource.
    void add(const VersionNode& child) {
        std::vector<uint8_t> bytes = child.bytes();
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        align();
    }

    // Works on a copy, cut back to end_. The node "Translation" with one language has 6 header
    // bytes and 24 key bytes, padded to 32, and a 4-byte value, so its length is 36.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = bytes_;
        // A node's length leaves out the padding behind its last child.
        const size_t length = end_;
        vexa::storeLittleEndian16(out.data(), static_cast<uint16_t>(length));
        vexa::storeLittleEndian16(out.data() + 2, valueLength_);
        vexa::storeLittleEndian16(out.data() + 4, textValue_ ? 1 : 0);
        out.resize(length);
        return out;
    }

private:
    void appendText(const std::u16string& text) {
        for (char16_t c : text) appendWord(c);
        appendWord(0);
        end_ = bytes_.size();
    }
    void appendWord(uint16_t word) {
        bytes_.push_back(static_cast<uint8_t>(word));
        bytes_.push_back(static_cast<uint8_t>(word >> 8));
    }
    // end_ is taken before padding, so it marks the end of the real content; the next append then
    // starts on a 4-byte boundary.
    void align() {
        end_ = bytes_.size();
        while (bytes_.size() % 4) bytes_.push_back(0);
    }

    std::vector<uint8_t> bytes_;
    size_t end_ = 0;
    uint16_t valueLength_ = 0;
    bool textValue_;
};

void appendWord32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Thirteen 32-bit words, 52 bytes. "1.2.3" gives ms 0x00010002 and ls 0x00030000, used for both
// the file version and the product version.
std::vector<uint8_t> fixedFileInfo(const std::string& version) {
    uint16_t parts[4] = {};
    versionNumbers(version, parts);
    const uint32_t ms = uint32_t{parts[0]} << 16 | parts[1], ls = uint32_t{parts[2]} << 16 | parts[3];
    std::vector<uint8_t> info;
    for (uint32_t word : {0xFEEF04BDu, 0x00010000u, ms, ls, ms, ls,
                          0x3Fu,        // flags mask
                          0u,           // flags
                          0x4u,         // VOS__WINDOWS32: Windows 9x and NT alike
                          0x1u,         // VFT_APP
                          0u, 0u, 0u})  // subtype, date
        appendWord32(info, word);
    return info;
}

std::vector<uint8_t> groupIconEntry(const uint8_t* entry, uint16_t id) {
    // The file's 16-byte entry with its offset replaced by the icon's id.
    std::vector<uint8_t> bytes(entry, entry + 12);
    bytes.push_back(static_cast<uint8_t>(id));
    bytes.push_back(static_cast<uint8_t>(id >> 8));
    return bytes;
}

std::vector<uint8_t> readIconFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw PackError(keyName(Setting::Icon) + ": " + path.string() + ": cannot read the file");
    std::vector<uint8_t> bytes;
    char chunk[4096];
    // The last, short chunk makes read fail while gcount is still above zero, so it is kept; the
    // next read yields nothing and ends the loop. Checking the size per chunk stops an oversized
    // file early instead of loading it whole.
    while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + stream.gcount());
        if (bytes.size() > kMaxIconFileBytes)
            throw PackError(keyName(Setting::Icon) + ": " + path.string() + ": larger than 1 MiB, too large for an icon");
    }
    return bytes;
}

// The setup's languages as the language list names them: the first entry
// (English when it is empty, as the launcher shows it), then Language1 on.
std::vector<uint16_t> languagesOf(const IniSection& ini) {
    std::vector<uint16_t> languages;
    // Drops entries without a usable id and repeats, keeping first-come order, so no language gets
    // two string tables.
    auto add = [&](uint16_t id) {
        if (id != 0 && std::find(languages.begin(), languages.end(), id) == languages.end()) languages.push_back(id);
    };
    const std::string first = ini.text(vexa::nameOf(Setting::VexaInitLangDefault));
    add(first.empty() ? kEnglishUs : firstLanguageId(first));
    // The numbering must have no gap: with Language1 and Language3 alone, the loop ends at the
    // absent Language2. An entry without an id is skipped but does not end the list.
    for (size_t n = 1;; ++n) {
        const std::string entry = ini.text(vexa::nameOf(Setting::Language) + std::to_string(n));
        if (entry.empty()) break;
        add(firstLanguageId(entry));
    }
    // Without this a list whose entries all lack an id would produce version information with no
    // string table.
    if (languages.empty()) languages.push_back(kEnglishUs);
    return languages;
}

// Keeps a missing setting apart from an empty one: versionResource replaces a missing one with the
// output name, while an empty one leaves that string out.
std::optional<std::string> givenText(const IniSection& ini, Setting setting) {
    if (!ini.value(vexa::nameOf(setting))) return std::nullopt;
    return boundedText(ini, setting);
}

}  // namespace

const char* levelName(ExecutionLevel level) {
    for (const LevelName& row : kLevelNames)
        if (row.level == level) return row.name;
    return kLevelNames[0].name;
}

// Ignores case, and leaves level untouched when no row matches.
bool levelOfName(const std::string& name, ExecutionLevel& level) {
    for (const LevelName& row : kLevelNames)
        if (lowerCase(name) == lowerCase(row.name)) {
            level = row.level;
            return true;
        }
    return false;
}

// Reads the digits directly after the first comma or semicolon: "Deutsch,1031,1033" gives 1031.
// Zero means no id: no separator, no digit right behind it, or a number above 65535. The loop
// stops as soon as value passes 0xFFFF, so it cannot overflow.
uint16_t firstLanguageId(const std::string& entry) {
    const size_t separator = entry.find_first_of(",;");
    if (separator == std::string::npos) return 0;
    uint32_t value = 0;
    for (size_t i = separator + 1; i < entry.size() && entry[i] >= '0' && entry[i] <= '9' && value <= 0xFFFF; ++i)
        value = value * 10 + static_cast<uint32_t>(entry[i] - '0');
    return value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

StubIdentity readStubIdentity(const IniSection& ini, const std::filesystem::path& baseFolder,
                              const ProductDefaults& product) {
    StubIdentity identity;
    identity.level = parseLevel(ini.text(vexa::nameOf(Setting::ExecutionLevel),
                                         vexa::keyOf(Setting::ExecutionLevel).textDefault));
    identity.productName = ini.text(vexa::nameOf(Setting::ProductName), product.name);
    identity.productVersion = ini.text(vexa::nameOf(Setting::ProductVersion), product.version);
    identity.companyName = boundedText(ini, Setting::CompanyName);
    identity.fileDescription =
        boundedText(ini, Setting::FileDescription, identity.productName.empty() ? "Setup" : identity.productName + " Setup");
    identity.legalCopyright = boundedText(ini, Setting::LegalCopyright);
    identity.originalFilename = givenText(ini, Setting::OriginalFilename);
    identity.internalName = givenText(ini, Setting::InternalName);
    identity.languages = languagesOf(ini);
    const std::string icon = ini.text(vexa::nameOf(Setting::Icon));
    if (!icon.empty()) {
        // An absolute icon path replaces baseFolder, as the path operator / does.
        identity.icon = baseFolder / icon;
        std::error_code error;
        // The error_code overload keeps a file system fault from throwing its own exception, so it
        // is reported as a PackError like the rest. Only existence is checked here; the contents
        // are examined in writeStubIdentity.
        if (!std::filesystem::is_regular_file(identity.icon, error))
            throw PackError(keyName(Setting::Icon) + ": " + identity.icon.string() + ": no such file");
    }
    return identity;
}

// Only the level varies. It is written in the spelling of kLevelNames, so "asinvoker" in the
// settings still becomes "asInvoker" here.
std::string applicationManifest(ExecutionLevel level) {
    // Windows 9x and NT 4 ignore the resource; XP reads the common controls
    // dependency; Vista and later the rest. The trust section uses the asm.v2
    // name, which XP before its third service pack also accepts.
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
               "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v2\"><security><requestedPrivileges>"
               "<requestedExecutionLevel level=\"") +
           levelName(level) +
           "\" uiAccess=\"false\"/></requestedPrivileges></security></trustInfo>\n"
           "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\"><application>\n"
           "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>\n"   // Vista
           "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>\n"   // 7
           "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>\n"   // 8
           "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>\n"   // 8.1
           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\n"   // 10 and 11
           "</application></compatibility>\n"
           "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>"
           "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>"
           "</windowsSettings></application>\n"
           "<dependency><dependentAssembly><assemblyIdentity type=\"win32\" "
           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" processorArchitecture=\"*\" "
           "publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/></dependentAssembly></dependency>\n"
           "</assembly>\n";
}

std::vector<uint8_t> versionResource(const StubIdentity& identity) {
    const std::string originalFilename = identity.originalFilename.value_or(identity.outputName);
    const std::string internalName = identity.internalName.value_or(identity.outputName);
    const std::pair<const char16_t*, std::string> texts[] = {
        {u"CompanyName", identity.companyName},       {u"FileDescription", identity.fileDescription},
        {u"FileVersion", identity.productVersion},    {u"InternalName", internalName},
        {u"LegalCopyright", identity.legalCopyright}, {u"OriginalFilename", originalFilename},
        {u"ProductName", identity.productName},       {u"ProductVersion", identity.productVersion},
    };
    VersionNode strings(u"StringFileInfo", true);
    std::vector<uint8_t> translations;
    // Each language gets a string table with the same texts, and a matching entry in translations.
    // The two must agree, because readers use the translation entry to find the table.
    for (uint16_t language : identity.languages) {
        char16_t name[9];
        static constexpr char kHex[] = "0123456789ABCDEF";
        // Four hex digits, highest first: 1033 is 0x0409, so the table is named "040904B0". The
        // five units copied behind them include the terminator.
        for (int i = 0; i < 4; ++i) name[i] = static_cast<char16_t>(kHex[(language >> (12 - 4 * i)) & 0xF]);
        std::copy_n(u"04B0", 5, name + 4);   // the texts are UTF-16
        VersionNode table(name, true);
        for (const auto& [key, value] : texts) {
            if (value.empty()) continue;
            VersionNode text(key, true);
            text.setText(wideText(value));
            table.add(text);
        }
        strings.add(table);
        // The same pair in binary, low byte first: 1033 gives 09 04 B0 04.
        for (uint8_t byte : {static_cast<uint8_t>(language), static_cast<uint8_t>(language >> 8), uint8_t{0xB0},
                             uint8_t{0x04}})
            translations.push_back(byte);
    }
    VersionNode translation(u"Translation", false);
    translation.setBinary(translations);
    VersionNode variables(u"VarFileInfo", true);
    variables.add(translation);
    VersionNode root(u"VS_VERSION_INFO", false);
    root.setBinary(fixedFileInfo(identity.productVersion));
    root.add(strings);
    root.add(variables);
    return root.bytes();
}

std::vector<Resource> iconResources(const std::vector<uint8_t>& file, const std::string& fileName) {
    // Always throws, so the code after each check may rely on what was checked.
    auto refuse = [&](const std::string& fault) {
        throw PackError(keyName(Setting::Icon) + ": " + fileName + ": not an icon file (" + fault + ")");
    };
    if (file.size() < 6 || vexa::loadLittleEndian16(&file[0]) != 0 || vexa::loadLittleEndian16(&file[2]) != 1)
        refuse("no icon directory at its start");
    const size_t count = vexa::loadLittleEndian16(&file[4]);
    if (count == 0 || count > kMaxIconImages) refuse(std::to_string(count) + " images, expected 1 to 64");
    if (6 + 16 * count > file.size()) refuse("its directory runs past the end of the file");
    std::vector<Resource> resources;
    Resource group;
    group.type = ResourceKey::number(kGroupIconType);
    group.name = ResourceKey::number(1);
    // The directory header as three little-endian words: reserved 0, type 1 for icons, and the
    // count, whose high byte is 0 because at most 64 images are accepted. Each image adds 14
    // bytes, so three images make a group of 48.
    group.data = {0, 0, 1, 0, static_cast<uint8_t>(count), 0};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = &file[6 + 16 * i];
        // Held in 64 bits so that offset + size cannot wrap around and slip past the bounds check.
        // The minimum of 8 bytes covers the four that are read below to recognise the format.
        const uint64_t size = vexa::loadLittleEndian32(entry + 8), offset = vexa::loadLittleEndian32(entry + 12);
        if (size < 8 || offset + size > file.size())
            refuse("image " + std::to_string(i + 1) + " lies outside the file");
        const uint8_t* image = &file[offset];
        // A bitmap image starts with the size of its 40-byte info header, without the file header
        // a .bmp has.
        const bool bitmap = vexa::loadLittleEndian32(image) == 40;
        const bool png = image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G';
        if (!bitmap && !png) refuse("image " + std::to_string(i + 1) + " is neither a bitmap nor a PNG");
        // This id names the icon resource and also stands in its group entry; the group finds its
        // images through that match.
        const uint16_t id = static_cast<uint16_t>(i + 1);
        Resource icon;
        icon.type = ResourceKey::number(kIconType);
        icon.name = ResourceKey::number(id);
        icon.data.assign(image, image + size);
        resources.push_back(std::move(icon));
        std::vector<uint8_t> groupEntry = groupIconEntry(entry, id);
        group.data.insert(group.data.end(), groupEntry.begin(), groupEntry.end());
    }
    resources.push_back(std::move(group));
    return resources;
}

bool writeStubIdentity(StubImage& stub, const StubIdentity& identity, const std::string& stubName) {
    std::vector<Resource> resources = readStubResources(stub, stubName);
    // A stub without resources is reported by false, with nothing installed.
    if (resources.empty()) return false;
    const std::string manifest = applicationManifest(identity.level);
    Resource manifestResource;
    manifestResource.type = ResourceKey::number(kManifestType);
    manifestResource.name = ResourceKey::number(1);
    manifestResource.data.assign(manifest.begin(), manifest.end());
    putResource(resources, std::move(manifestResource));
    Resource version;
    version.type = ResourceKey::number(kVersionType);
    version.name = ResourceKey::number(1);
    version.data = versionResource(identity);
    putResource(resources, std::move(version));
    if (!identity.icon.empty()) {
        // The stub's own icons go first. If it had five images and the new icon three, images 4
        // and 5 would otherwise remain. Without an icon setting the stub's icons stay.
        removeResourceType(resources, kIconType);
        removeResourceType(resources, kGroupIconType);
        for (Resource& icon : iconResources(readIconFile(identity.icon), identity.icon.string()))
            resources.push_back(std::move(icon));
    }
    // Installing comes last, so an icon that is refused throws before the new set reaches the
    // stub.
    installStubResources(stub, resources, stubName);
    return true;
}

}  // namespace vexapack
