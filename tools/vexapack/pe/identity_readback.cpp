#include "pe/identity_readback.h"

#include <algorithm>
#include <cstring>

#include "format/little_endian.h"
#include "pe/pe_stub.h"
#include "text/unicode.h"

namespace vexapack {

namespace {

// Counted from the PE signature: 24 bytes of signature and file header, 96 of fixed PE32 optional
// header, then two directory entries of 8 bytes, which gives 136, the third entry.
constexpr uint32_t kResourceDirectory = 24 + 96 + 8 * 2;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kVirtualAddress = 12;
constexpr char kPackedSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
// Depths 0 to 4 are accepted. The limit bounds the recursion on a crafted or damaged tree.
constexpr int kMaxVersionDepth = 4;

size_t alignUp4(size_t at) { return (at + 3) & ~size_t{3}; }

// One node of a VS_VERSIONINFO, read with every length checked against the
// bytes around it.
struct VersionNode {
    std::u16string key;
    std::vector<uint8_t> value;
    bool textValue = false;
    std::vector<VersionNode> children;
};

// Reads the node at offset at, which must end by end, and recurses for its children. On false the
// node may be half filled, so the caller has to drop it.
bool readVersionNode(const std::vector<uint8_t>& bytes, size_t at, size_t end, int depth, VersionNode& node) {
    if (depth > kMaxVersionDepth || at + 6 > end) return false;
    const size_t length = vexa::loadLittleEndian16(&bytes[at]);
    const size_t valueLength = vexa::loadLittleEndian16(&bytes[at + 2]);
    node.textValue = vexa::loadLittleEndian16(&bytes[at + 4]) == 1;
    // A length below the 6 header bytes would also keep the caller's child loop from moving on.
    if (length < 6 || at + length > end) return false;
    // From here on the node's own length is the limit, so neither its key nor its children can
    // reach into a sibling.
    end = at + length;
    size_t next = at + 6;
    for (;; next += 2) {
        if (next + 2 > end) return false;
        const char16_t c = static_cast<char16_t>(vexa::loadLittleEndian16(&bytes[next]));
        if (c == 0) break;
        node.key.push_back(c);
    }
    // Skips the terminating zero, then pads to four, counted from the start of the resource. For a
    // node at 0 with the key "Translation", 6 + 2 * 12 = 30 and the value starts at 32.
    next = alignUp4(next + 2);
    // The length field counts UTF-16 units for text but bytes for binary data: a text value of
    // length 4 takes 8 bytes.
    const size_t valueBytes = node.textValue ? 2 * valueLength : valueLength;
    // A node without value or children may end before the padding does, which is no fault; a value
    // that does not fit is.
    if (next + valueBytes > end) return valueBytes == 0;
    node.value.assign(bytes.begin() + static_cast<std::ptrdiff_t>(next),
                      bytes.begin() + static_cast<std::ptrdiff_t>(next + valueBytes));
    for (next = alignUp4(next + valueBytes); next + 6 <= end;) {
        VersionNode child;
        if (!readVersionNode(bytes, next, end, depth + 1, child)) return false;
        // The call above has checked that this length is at least 6, so the loop advances. Fewer
        // than 6 bytes left over count as padding.
        next = alignUp4(next + vexa::loadLittleEndian16(&bytes[next]));
        node.children.push_back(std::move(child));
    }
    return true;
}

// Stops at the first zero unit, so a stored terminator is not part of the text. An odd last byte
// is ignored.
std::u16string textOf(const std::vector<uint8_t>& value) {
    std::u16string text;
    for (size_t i = 0; i + 1 < value.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(vexa::loadLittleEndian16(&value[i]));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

void readVersion(const Resource& resource, IdentityReadBack& identity) {
    VersionNode root;
    // hasVersion stays false for a broken tree, which lets readIdentityBack try the next version
    // resource.
    if (!readVersionNode(resource.data, 0, resource.data.size(), 0, root)) return;
    identity.hasVersion = true;
    for (const VersionNode& part : root.children) {
        // Only the first string table of a block is taken. Later blocks count only while no text
        // has been found.
        if (part.key == u"StringFileInfo" && !part.children.empty() && identity.versionTexts.empty())
            for (const VersionNode& text : part.children.front().children)
                identity.versionTexts.emplace_back(utf8OfUtf16(text.key), utf8OfUtf16(textOf(text.value)));
        if (part.key == u"VarFileInfo")
            for (const VersionNode& variable : part.children)
                if (variable.key == u"Translation")
                    for (size_t i = 0; i + 3 < variable.value.size(); i += 4) {
                        identity.translations.push_back(vexa::loadLittleEndian16(&variable.value[i]));
                        identity.translationCodePages.push_back(vexa::loadLittleEndian16(&variable.value[i + 2]));
                    }
    }
}

void readManifest(const Resource& resource, IdentityReadBack& identity) {
    const std::string text(resource.data.begin(), resource.data.end());
    const std::string marker = "requestedExecutionLevel level=\"";
    const size_t at = text.find(marker);
    if (at == std::string::npos) return;
    const size_t end = text.find('"', at + marker.size());
    // Without a closing quote the count is 0 and the level stays empty.
    identity.manifestLevel = text.substr(at + marker.size(), end == std::string::npos ? 0 : end - at - marker.size());
    ExecutionLevel level;
    // The named level alone is not enough: level is set only when the whole manifest is byte for
    // byte the one generated for it. For other manifests just manifestLevel is filled.
    if (levelOfName(identity.manifestLevel, level) && text == applicationManifest(level)) identity.level = level;
}

// The resource section that packing writes: just before .VEXA, where the
// resource directory points.
uint32_t packedSectionAddress(const StubImage& stub) {
    // Keeps the subtraction below from wrapping. 0 stands for "no such section" throughout.
    if (stub.sectionHeader < kSectionHeaderSize) return 0;
    const uint32_t previous = stub.sectionHeader - kSectionHeaderSize;
    if (previous + kSectionHeaderSize > stub.prefix.size() ||
        std::memcmp(&stub.prefix[previous], kPackedSectionName, 8) != 0)
        return 0;
    const uint32_t address = vexa::loadLittleEndian32(&stub.prefix[previous + kVirtualAddress]);
    return address == vexa::loadLittleEndian32(&stub.prefix[stub.peOffset + kResourceDirectory]) ? address : 0;
}

// The first match wins, whatever its language. The pointer is into the caller's vector and holds
// only while that stays unchanged.
const Resource* findResource(const std::vector<Resource>& resources, uint16_t type, uint16_t name) {
    for (const Resource& resource : resources)
        if (resource.type == ResourceKey::number(type) && resource.name == ResourceKey::number(name)) return &resource;
    return nullptr;
}

// The .ico file from which iconResources makes these very icons; empty when
// no file does (the icons are not shaped as vexapack writes them).
std::vector<uint8_t> iconFileOf(const std::vector<Resource>& resources) {
    const Resource* group = findResource(resources, kGroupIconType, 1);
    if (!group || group->data.size() < 6) return {};
    const size_t count = vexa::loadLittleEndian16(&group->data[4]);
    // The group must be exactly its 6-byte header and 14 bytes an entry, which also makes the
    // entry reads below stay inside it.
    if (group->data.size() != 6 + 14 * count) return {};
    std::vector<uint8_t> file(group->data.begin(), group->data.begin() + 6);
    std::vector<uint8_t> images;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = &group->data[6 + 14 * i];
        const Resource* icon = findResource(resources, kIconType, vexa::loadLittleEndian16(entry + 12));
        if (!icon) return {};
        // A group entry and a file entry share their first 8 bytes. The file entry goes on with a
        // 32-bit size and a 32-bit offset where the group has the size and an icon number, so it
        // takes 16 bytes. With two icons, the first of 744 bytes, the offsets are 6 + 32 = 38 and
        // 38 + 744 = 782.
        file.insert(file.end(), entry, entry + 8);
        for (uint32_t word : {static_cast<uint32_t>(icon->data.size()),
                              static_cast<uint32_t>(6 + 16 * count + images.size())})
            for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(word >> (8 * k)));
        images.insert(images.end(), icon->data.begin(), icon->data.end());
    }
    file.insert(file.end(), images.begin(), images.end());
    try {
        std::vector<Resource> again = iconResources(file, "icon.ico");
        size_t icons = 0;
        for (const Resource& resource : resources)
            if (resource.type == ResourceKey::number(kIconType) || resource.type == ResourceKey::number(kGroupIconType))
                ++icons;
        // Equal counts rule out extra icons that the rebuilt file would lose; the loop below then
        // compares each one made.
        if (icons != again.size()) return {};
        for (const Resource& made : again) {
            const Resource* found = findResource(resources, made.type.id, made.name.id);
            if (!found || found->data != made.data || found->language != made.language ||
                found->codePage != made.codePage)
                return {};
        }
    } catch (const std::exception&) {
        return {};
    }
    return file;
}

}  // namespace

std::string IdentityReadBack::versionText(const std::string& key) const {
    for (const auto& [name, text] : versionTexts)
        if (name == key) return text;
    return "";
}

bool IdentityReadBack::hasVersionText(const std::string& key) const {
    return std::any_of(versionTexts.begin(), versionTexts.end(), [&](const auto& text) { return text.first == key; });
}

IdentityReadBack readIdentityBack(const std::filesystem::path& file) {
    IdentityReadBack identity;
    try {
        // Here true lets a signed file through, with its size measured as before signing.
        const StubImage image = readStubPart(file, true);
        identity.resources = readStubResources(image, file.string());
        identity.readable = true;
        for (const Resource& resource : identity.resources) {
            if (resource.type == ResourceKey::number(kManifestType) && identity.manifestLevel.empty())
                readManifest(resource, identity);
            if (resource.type == ResourceKey::number(kVersionType) && !identity.hasVersion)
                readVersion(resource, identity);
        }
        const uint32_t packed = packedSectionAddress(image);
        const Resource* group = findResource(identity.resources, kGroupIconType, 1);
        // 0 has to be ruled out first, since any address would pass the comparison with it.
        identity.iconsInPackedSection = packed != 0 && group && group->placedAt >= packed;
        if (identity.iconsInPackedSection) identity.iconFile = iconFileOf(identity.resources);
    } catch (const std::exception& error) {
        identity.fault = error.what();
    }
    return identity;
}

}  // namespace vexapack
