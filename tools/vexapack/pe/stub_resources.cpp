/*
 * Turns a 32-bit stub's resource tree into a flat list and writes an edited list back as a new
 * tree in front of .VEXA. TreeReader walks type, name and language and copies the bytes out.
 * TreeWriter sorts the list, fixes every offset in one pass and fills the bytes in from those
 * offsets. The two share only the Resource list, in which placedAt tells data that can stay at its
 * old address from data that must be written. Read the list before installStubResources, which
 * cuts the old section out of the prefix and changes the stub's offsets.
 */
#include "pe/stub_resources.h"

#include <algorithm>
#include <cstring>

#include "pack_error.h"
#include "format/little_endian.h"
#include "format/payload_layout.h"

namespace vexapack {

namespace {

// Offsets from the PE signature of a 32-bit image, and inside a section header.
constexpr uint32_t kSectionCount = 6;
constexpr uint32_t kOptionalHeaderSize = 20;
constexpr uint32_t kSizeOfInitializedData = 24 + 8;
constexpr uint32_t kSizeOfHeaders = 24 + 60;
constexpr uint32_t kDirectoryCount = 24 + 92;
// The directories start 96 bytes into a PE32 optional header and take 8 bytes each; resources are
// the third. The sum is 136 from the signature, with the address there and the size at 140.
constexpr uint32_t kResourceDirectory = 24 + 96 + 8 * 2;
constexpr uint32_t kVirtualSize = 8;
constexpr uint32_t kVirtualAddress = 12;
constexpr uint32_t kRawSize = 16;
constexpr uint32_t kRawOffset = 20;
constexpr uint32_t kCharacteristics = 36;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kReadOnlyData = 0x40000040;   // initialized data, readable
// All eight bytes are compared and written, so the zero padding is part of the name; a longer name
// that starts with ".rsrc" does not match.
constexpr char kSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};

// Inside the tree.
constexpr uint32_t kDirectorySize = 16;
constexpr uint32_t kEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;
// The bit has two uses in an entry: in the first word it marks an offset to a text instead of a
// number, in the second an offset to a subdirectory instead of a data entry.
constexpr uint32_t kHighBit = 0x80000000;
constexpr int kLevels = 3;   // type, name, language
constexpr size_t kMaxEntries = 65536;
// Counts entries walked, not resources found, because a damaged tree may reach the same
// subdirectory from many entries.
constexpr size_t kMaxVisits = 1 << 20;

uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) { return vexa::loadLittleEndian32(bytes.data() + at); }
uint16_t get16(const std::vector<uint8_t>& bytes, size_t at) { return vexa::loadLittleEndian16(bytes.data() + at); }
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { vexa::storeLittleEndian32(bytes.data() + at, value); }
void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) { vexa::storeLittleEndian16(bytes.data() + at, value); }

// Rounds up in 64 bits, so a sum near 4 GiB does not wrap: 0x1234 aligned to 0x1000 gives 0x2000,
// and 0x2000 stays as it is. The alignment must not be zero.
uint64_t alignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The table follows the 4-byte signature, the 20-byte file header and an optional header whose
// size the file states. With the usual 224 bytes it starts 248 after the signature.
uint32_t sectionTable(const StubImage& stub) {
    return stub.peOffset + 24 + get16(stub.prefix, stub.peOffset + kOptionalHeaderSize);
}

// The count is tested first: with two directories or fewer the third slot is not part of the
// header, and its bytes would mean something else.
bool hasResourceDirectory(const StubImage& stub) {
    return get32(stub.prefix, stub.peOffset + kDirectoryCount) > 2 &&
           get32(stub.prefix, stub.peOffset + kResourceDirectory + 4) != 0;
}

// Reads the tree through the stub's section table, checking every offset.
class TreeReader {
public:
    // Keeps references to both arguments, so they must outlive the reader.
    TreeReader(const StubImage& stub, const std::string& name) : stub_(stub), name_(name) {}

    // Expects hasResourceDirectory to have been true. Mapping the whole tree at once lets treeWord
    // check later offsets against the tree's size alone. The list is moved out, so a reader serves
    // for one call.
    std::vector<Resource> read() {
        const uint32_t rva = get32(stub_.prefix, stub_.peOffset + kResourceDirectory);
        const uint32_t size = get32(stub_.prefix, stub_.peOffset + kResourceDirectory + 4);
        tree_ = mapped(rva, size);
        treeSize_ = size;
        Resource path;
        readDirectory(0, 0, path);
        return std::move(resources_);
    }

private:
    [[noreturn]] void fail(const std::string& fault) const {
        throw PackError(name_ + ": not a usable stub: its resource directory " + fault);
    }

    // The stub's bytes at an address, all `length` of them inside one
    // section's file data.
    const uint8_t* mapped(uint32_t rva, uint32_t length) const {
        // For example, with a section at address 0x3000 whose 0x400 file bytes start at 0x1200,
        // address 0x3010 is found at file offset 0x1210. The pointer is good only until the prefix
        // is resized.
        const uint32_t table = sectionTable(stub_);
        const uint32_t count = get16(stub_.prefix, stub_.peOffset + kSectionCount);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t header = table + kSectionHeaderSize * i;
            const uint32_t address = get32(stub_.prefix, header + kVirtualAddress);
            const uint32_t raw = get32(stub_.prefix, header + kRawSize);
            // Compared with the raw size, not the virtual size: an address in the zero-filled tail
            // of a section has no bytes in the file. The 64-bit sums keep a huge length from
            // wrapping into range.
            if (rva < address || uint64_t{rva} + length > uint64_t{address} + raw) continue;
            const uint64_t at = uint64_t{get32(stub_.prefix, header + kRawOffset)} + (rva - address);
            // The header claims file data that the prefix does not hold; leaving the loop leads to
            // the failure below.
            if (at + length > stub_.prefix.size()) break;
            return stub_.prefix.data() + at;
        }
        fail("points outside the stub's sections");
    }

    // Reads two or four bytes at an offset from the tree's start. The offset is 64 bits wide, so
    // sums made from damaged fields fail here and do not wrap round to a valid place.
    uint32_t treeWord(uint64_t at, uint32_t length = 4) const {
        if (at + length > treeSize_) fail("runs past its end");
        return length == 2 ? vexa::loadLittleEndian16(tree_ + at) : vexa::loadLittleEndian32(tree_ + at);
    }

    // Reads a type or name field. A text is stored as a 16-bit count of UTF-16 units followed by
    // the units, with no terminator.
    ResourceKey key(uint32_t field) const {
        if (!(field & kHighBit)) {
            if (field > 0xFFFF) fail("holds an id above 65535");
            return ResourceKey::number(static_cast<uint16_t>(field));
        }
        const uint32_t at = field & ~kHighBit;
        const uint32_t length = treeWord(at, 2);
        // An empty text would make a ResourceKey that counts as number 0, since named() looks at
        // the text alone.
        if (length == 0) fail("holds an empty name");
        ResourceKey named;
        for (uint32_t i = 0; i < length; ++i) named.text.push_back(static_cast<char16_t>(treeWord(at + 2 + 2ull * i, 2)));
        return named;
    }

    // Fills one shared path on the way down: level 0 sets the type, level 1 the name, and a
    // language entry completes it and appends a copy. The depth check on each entry also limits
    // the recursion to three calls, even when a directory points back at itself.
    void readDirectory(uint32_t at, int level, Resource& path) {
        // The two counts are of named and numbered entries, which lie in one array, so a single
        // loop covers both.
        const uint32_t count = treeWord(at + 12, 2) + treeWord(at + 14, 2);
        for (uint32_t i = 0; i < count; ++i) {
            // Directories may share entries; this bounds the walk all the same.
            if (++visited_ > kMaxVisits) fail("holds too many entries");
            const uint64_t entry = uint64_t{at} + kDirectorySize + uint64_t{kEntrySize} * i;
            const uint32_t field = treeWord(entry), target = treeWord(entry + 4);
            const bool isDirectory = (target & kHighBit) != 0;
            // Levels 0 and 1 must lead to directories and level 2 to a data entry. An entry at
            // level 0 with target 0x80000018 leads to the directory at offset 0x18.
            if (isDirectory != (level < kLevels - 1)) fail("is not three levels deep");
            if (level == 0) path.type = key(field);
            if (level == 1) path.name = key(field);
            if (isDirectory) {
                readDirectory(target & ~kHighBit, level + 1, path);
                continue;
            }
            if (field & kHighBit || field > 0xFFFF) fail("holds a language that is no LANGID");
            path.language = static_cast<uint16_t>(field);
            // The target is an offset in the tree, but the data entry's first word is an address
            // in the image. The data may therefore lie in another section and goes through mapped.
            const uint32_t dataRva = treeWord(target), size = treeWord(target + 4);
            path.codePage = treeWord(target + 8);
            const uint8_t* data = mapped(dataRva, size);
            // The bytes are copied although the data may stay in place, because
            // installStubResources may have to write them again after their old section is gone.
            path.data.assign(data, data + size);
            path.placedAt = dataRva;
            if (resources_.size() >= kMaxEntries) fail("holds too many resources");
            resources_.push_back(path);
        }
    }

    const StubImage& stub_;
    const std::string& name_;
    const uint8_t* tree_ = nullptr;
    uint32_t treeSize_ = 0;
    size_t visited_ = 0;
    std::vector<Resource> resources_;
};

// The loader's order: named keys first, by their text, then numbers.
bool keyBefore(const ResourceKey& a, const ResourceKey& b) {
    if (a.named() != b.named()) return a.named();
    return a.named() ? a.text < b.text : a.id < b.id;
}

// Language is the last tie-breaker. Resources with the same type and name end up next to each
// other, which TreeWriter::children relies on.
bool resourceBefore(const Resource& a, const Resource& b) {
    if (!(a.type == b.type)) return keyBefore(a.type, b.type);
    if (!(a.name == b.name)) return keyBefore(a.name, b.name);
    return a.language < b.language;
}

// Lays the tree out as: every directory (breadth first), the data entries,
// the name texts, then the data, each item aligned to 8 bytes.
class TreeWriter {
public:
    // Sorting here fixes the index of each resource, which layOut and the write methods then use
    // for data entries and data places alike.
    TreeWriter(std::vector<Resource> resources, uint32_t rva) : resources_(std::move(resources)), rva_(rva) {
        std::stable_sort(resources_.begin(), resources_.end(), resourceBefore);
    }

    // layOut must come first: it sets the size and every offset that the other three read. Those
    // write to separate parts of the tree, so their own order does not matter. A second call would
    // add to the places already recorded.
    std::vector<uint8_t> write() {
        layOut();
        std::vector<uint8_t> tree(size_, 0);
        writeDirectories(tree);
        writeData(tree);
        writeNames(tree);
        return tree;
    }

private:
    struct Group {   // one directory: the resources [begin, end) below it
        size_t begin, end;
        int level;
    };

    // The place of every directory, data entry, name text and datum.
    void layOut() {
        // size_ is the next free offset throughout. A single resource with numeric keys takes
        // three directories of 24 bytes at 0, 24 and 48, its data entry at 72, and its data at 88.
        groups_ = {{0, resources_.size(), 0}};
        // The list grows while it is walked, hence the index: an iterator or a reference into it
        // would not survive push_back.
        for (size_t g = 0; g < groups_.size(); ++g) {
            groupAt_.push_back(size_);
            const std::vector<std::pair<size_t, size_t>> parts = children(groups_[g]);
            size_ += kDirectorySize + kEntrySize * static_cast<uint32_t>(parts.size());
            if (groups_[g].level < kLevels - 1)
                for (auto [begin, end] : parts) groups_.push_back({begin, end, groups_[g].level + 1});
        }
        dataEntries_ = size_;
        size_ += kDataEntrySize * static_cast<uint32_t>(resources_.size());
        for (const Resource& resource : resources_)
            for (const ResourceKey* key : {&resource.type, &resource.name})
                if (key->named() && nameAt(key->text) == 0) {   // each text once
                    names_.push_back({key->text, size_});
                    // Two bytes for the count and two for each unit: "AVI" takes 8 bytes.
                    size_ += 2 + 2 * static_cast<uint32_t>(key->text.size());
                }
        for (const Resource& resource : resources_) {
            if (resource.placedAt) {
                // Data that stays in the stub takes no room in the tree. The zero keeps dataAt_ in
                // step with resources_.
                dataAt_.push_back(0);
                continue;
            }
            // Offsets are aligned from the tree's start. They are aligned in memory too because
            // the section's address is a multiple of a larger alignment.
            size_ = static_cast<uint32_t>(alignUp(size_, 8));
            dataAt_.push_back(size_);
            size_ += static_cast<uint32_t>(resource.data.size());
        }
    }

    // Groups were laid out breadth first, so the subdirectories of the
    // entries come in the same order as the groups after the root.
    void writeDirectories(std::vector<uint8_t>& tree) const {
        size_t nextGroup = 1;
        for (size_t g = 0; g < groups_.size(); ++g) {
            const Group& group = groups_[g];
            const std::vector<std::pair<size_t, size_t>> parts = children(group);
            const uint32_t at = groupAt_[g];
            const bool leaves = group.level == kLevels - 1;
            // Languages are numbers, so the named count of the last level stays 0. Above it the
            // sort has put named keys first, the order that the two header counts imply.
            uint16_t named = 0;
            for (auto [begin, end] : parts) named += !leaves && keyOf(group, begin).named();
            put16(tree, at + 12, named);
            put16(tree, at + 14, static_cast<uint16_t>(parts.size() - named));
            for (size_t i = 0; i < parts.size(); ++i) {
                const uint32_t entry = at + kDirectorySize + kEntrySize * static_cast<uint32_t>(i);
                const size_t first = parts[i].first;
                if (leaves) {
                    put32(tree, entry, resources_[first].language);
                    // Data entries lie in the order of the sorted resources, so the index of the
                    // run's first resource is also the index of its data entry.
                    put32(tree, entry + 4, dataEntries_ + kDataEntrySize * static_cast<uint32_t>(first));
                    continue;
                }
                const ResourceKey& key = keyOf(group, first);
                put32(tree, entry, key.named() ? kHighBit | nameAt(key.text) : key.id);
                // Takes the groups in the order layOut queued them. Skipping or reordering entries
                // in one of the two loops would attach subdirectories to the wrong parents.
                put32(tree, entry + 4, kHighBit | groupAt_[nextGroup++]);
            }
        }
    }

    void writeData(std::vector<uint8_t>& tree) const {
        for (size_t i = 0; i < resources_.size(); ++i) {
            const uint32_t entry = dataEntries_ + kDataEntrySize * static_cast<uint32_t>(i);
            const Resource& resource = resources_[i];
            // This is the one place that needs the section's address: directory, name and data
            // entry offsets count from the tree's start, but a data entry holds an image address.
            // In a section at 0x6000, data at offset 88 gets 0x6058.
            put32(tree, entry, resource.placedAt ? resource.placedAt : rva_ + dataAt_[i]);
            put32(tree, entry + 4, static_cast<uint32_t>(resource.data.size()));
            put32(tree, entry + 8, resource.codePage);
            if (!resource.placedAt) std::copy(resource.data.begin(), resource.data.end(), tree.begin() + dataAt_[i]);
        }
    }

    void writeNames(std::vector<uint8_t>& tree) const {
        for (const auto& [text, at] : names_) {
            put16(tree, at, static_cast<uint16_t>(text.size()));
            for (size_t i = 0; i < text.size(); ++i) put16(tree, at + 2 + 2 * i, static_cast<uint16_t>(text[i]));
        }
    }

    uint32_t nameAt(const std::u16string& text) const {
        for (const auto& [known, at] : names_)
            if (known == text) return at;
        return 0;   // never a name's place: the root directory stands there
    }

    // What a directory's entries tell apart: the type, the name or the language.
    const ResourceKey& keyOf(const Group& group, size_t index) const {
        return group.level == 0 ? resources_[index].type : resources_[index].name;
    }

    bool sameEntry(const Group& group, size_t a, size_t b) const {
        if (group.level == kLevels - 1) return resources_[a].language == resources_[b].language;
        return keyOf(group, a) == keyOf(group, b);
    }

    // The runs of resources that share one entry of the directory.
    std::vector<std::pair<size_t, size_t>> children(const Group& group) const {
        std::vector<std::pair<size_t, size_t>> runs;
        for (size_t i = group.begin; i < group.end;) {
            size_t end = i + 1;
            while (end < group.end && sameEntry(group, i, end)) ++end;
            runs.push_back({i, end});
            i = end;
        }
        return runs;
    }

    std::vector<Resource> resources_;
    uint32_t rva_;
    std::vector<Group> groups_;
    std::vector<uint32_t> groupAt_;
    uint32_t dataEntries_ = 0;
    std::vector<std::pair<std::u16string, uint32_t>> names_;
    std::vector<uint32_t> dataAt_;
    uint32_t size_ = 0;
};

}  // namespace

// The loader finds one of two resources of a type, name and language, and
// a rewritten tree could hold only one of them: such a tree is damaged.
void refuseTwins(std::vector<Resource> resources, const std::string& name) {
    std::stable_sort(resources.begin(), resources.end(), resourceBefore);
    // After the sort a resource is either before its successor or equal to it, so "not before"
    // means the same type, name and language.
    for (size_t i = 1; i < resources.size(); ++i)
        if (!resourceBefore(resources[i - 1], resources[i]))
            throw PackError(name + ": not a usable stub: its resource directory holds two resources of one type, "
                                   "name and language");
}

// A stub without a resource directory gives an empty list, while a damaged directory throws.
std::vector<Resource> readStubResources(const StubImage& stub, const std::string& name) {
    if (!hasResourceDirectory(stub)) return {};
    std::vector<Resource> resources = TreeReader(stub, name).read();
    refuseTwins(resources, name);
    return resources;
}

// The new resource goes to the end; order in the list does not matter, since the writer sorts.
// Removing every language keeps an old entry in another language from being picked by the loader.
void putResource(std::vector<Resource>& resources, Resource resource) {
    std::erase_if(resources, [&](const Resource& r) { return r.type == resource.type && r.name == resource.name; });
    resources.push_back(std::move(resource));
}

void removeResourceType(std::vector<Resource>& resources, uint16_t type) {
    std::erase_if(resources, [&](const Resource& r) { return r.type == ResourceKey::number(type); });
}

std::vector<uint8_t> writeResourceTree(std::vector<Resource> resources, uint32_t rva) {
    return TreeWriter(std::move(resources), rva).write();
}

// Works out where the new section goes, builds the tree for that address, then rewrites both
// headers and the end of the prefix. On return the prefix ends where .VEXA's file data begins, and
// sectionHeader and rawOffset describe .VEXA's new place.
void installStubResources(StubImage& stub, const std::vector<Resource>& resources, const std::string& name) {
    std::vector<uint8_t>& bytes = stub.prefix;
    const uint32_t pe = stub.peOffset;
    const uint32_t table = sectionTable(stub);
    const uint32_t count = get16(bytes, pe + kSectionCount);
    auto refuse = [&](const std::string& fault) { throw PackError(name + ": not a usable stub: " + fault); };
    if (stub.sectionHeader != table + kSectionHeaderSize * (count - 1))
        refuse("its .VEXA section header is not the last one of the section table");

    // A packed launcher has our section just before .VEXA: it is replaced.
    const uint32_t previous = stub.sectionHeader - kSectionHeaderSize;
    // The name alone is not enough to replace a section. The resource directory must point at its
    // start, and its file data must begin aligned, after the headers and no later than .VEXA's.
    const uint32_t headersEnd = table + kSectionHeaderSize * count;
    const bool replacing = count >= 2 && std::memcmp(&bytes[previous], kSectionName, 8) == 0 &&
                           get32(bytes, previous + kVirtualAddress) == get32(bytes, pe + kResourceDirectory) &&
                           get32(bytes, previous + kRawOffset) >= headersEnd &&
                           get32(bytes, previous + kRawOffset) <= stub.rawOffset &&
                           get32(bytes, previous + kRawOffset) % stub.fileAlignment == 0;
    // Without a section to replace, the new one takes over .VEXA's header slot, address and file
    // offset, and .VEXA moves up by one slot.
    uint32_t header = stub.sectionHeader;
    uint32_t address = get32(bytes, stub.sectionHeader + kVirtualAddress);
    uint32_t rawOffset = stub.rawOffset;
    uint32_t initialized = get32(bytes, pe + kSizeOfInitializedData);
    if (replacing) {
        header = previous;
        address = get32(bytes, previous + kVirtualAddress);
        rawOffset = get32(bytes, previous + kRawOffset);
        // Takes the old section's share out of the total, so that repeated packing does not add it
        // up. The minimum keeps a header with too small a total from wrapping below zero.
        initialized -= std::min(initialized, get32(bytes, previous + kRawSize));
    } else {
        // The launcher finds .VEXA's header only in the file's first bytes.
        const uint32_t end = stub.sectionHeader + 2 * kSectionHeaderSize;
        // The extra slot must also be all zero, since linkers may put other data right after the
        // section table.
        if (end > vexa::kHeaderProbeSize || end > get32(bytes, pe + kSizeOfHeaders) || end > bytes.size() ||
            std::any_of(bytes.begin() + stub.sectionHeader + kSectionHeaderSize, bytes.begin() + end,
                        [](uint8_t b) { return b != 0; }))
            refuse("its section table has no room for the resource section");
        // .VEXA's header is copied up before its old slot is cleared for the new section. Moving
        // sectionHeader along makes the later writes reach the copy.
        std::copy_n(bytes.begin() + stub.sectionHeader, kSectionHeaderSize,
                    bytes.begin() + stub.sectionHeader + kSectionHeaderSize);
        put16(bytes, pe + kSectionCount, static_cast<uint16_t>(count + 1));
        stub.sectionHeader += kSectionHeaderSize;
    }

    // From `address` on lie the replaced section and .VEXA, which both move:
    // data there is written anew; data before it stays where it is.
    std::vector<Resource> placed = resources;
    // Clearing placedAt makes the writer store the bytes copied at reading time. Data at lower
    // addresses keeps its place and costs just a data entry.
    for (Resource& resource : placed)
        if (resource.placedAt >= address) resource.placedAt = 0;
    const std::vector<uint8_t> tree = writeResourceTree(std::move(placed), address);
    // For a tree of 0x1234 bytes at 0x6000, with alignments of 0x1000 and 0x200, .VEXA goes to
    // address 0x8000 and the section takes 0x1400 bytes in the file.
    const uint64_t vexaAddress = alignUp(uint64_t{address} + tree.size(), stub.sectionAlignment);
    if (vexaAddress > 0x7FFFFFFF || alignUp(tree.size(), stub.fileAlignment) > 0x7FFFFFFF)
        refuse("its sections leave no room for the resource section");
    const uint32_t rawSize = static_cast<uint32_t>(alignUp(tree.size(), stub.fileAlignment));
    std::fill_n(bytes.begin() + header, kSectionHeaderSize, 0);
    std::copy_n(kSectionName, 8, bytes.begin() + header);
    // The virtual size is the tree's exact length, while the raw size is rounded up to the file
    // alignment.
    put32(bytes, header + kVirtualSize, static_cast<uint32_t>(tree.size()));
    put32(bytes, header + kVirtualAddress, address);
    put32(bytes, header + kRawSize, rawSize);
    put32(bytes, header + kRawOffset, rawOffset);
    put32(bytes, header + kCharacteristics, kReadOnlyData);
    put32(bytes, pe + kResourceDirectory, address);
    put32(bytes, pe + kResourceDirectory + 4, static_cast<uint32_t>(tree.size()));
    put32(bytes, pe + kSizeOfInitializedData, initialized + rawSize);

    stub.rawOffset = rawOffset + rawSize;
    // Just the place of .VEXA changes; the other fields of its header stay as they were.
    put32(bytes, stub.sectionHeader + kRawOffset, stub.rawOffset);
    put32(bytes, stub.sectionHeader + kVirtualAddress, static_cast<uint32_t>(vexaAddress));
    // Cuts off a replaced section's old bytes first, then appends the tree and pads it with zeros
    // up to .VEXA's new file offset.
    bytes.resize(rawOffset);
    bytes.insert(bytes.end(), tree.begin(), tree.end());
    bytes.resize(stub.rawOffset, 0);
}

}  // namespace vexapack
