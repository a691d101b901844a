#pragma once
// The launcher stub's resources as vexapack rewrites them: the tree is read
// from wherever the stub's resource directory points (the linker puts it in
// the stub's data section), edited as a list, and written whole into a
// section of its own, ".rsrc", placed just before ".VEXA" (which moves behind
// it, keeping the 4 KiB alignments). Data that the stub already holds stays
// where it is (the new tree points at it), so the section holds the tree
// and the new data only: one page for the manifest and version resource. A
// packed launcher used as a stub has that section already; it is replaced,
// not added to.

#include <cstdint>
#include <string>
#include <vector>

#include "pe/pe_stub.h"

namespace vexapack {

// The resource types vexapack writes.
constexpr uint16_t kIconType = 3;
constexpr uint16_t kGroupIconType = 14;
constexpr uint16_t kVersionType = 16;
constexpr uint16_t kManifestType = 24;
constexpr uint16_t kEnglishUs = 1033;

// A type or name: a number, or (when text is not empty) a text such as "AVI".
struct ResourceKey {
    uint16_t id = 0;
    std::u16string text;

    static ResourceKey number(uint16_t id) { return {id, {}}; }
    bool named() const { return !text.empty(); }
    bool operator==(const ResourceKey&) const = default;
};

struct Resource {
    ResourceKey type;
    ResourceKey name;
    uint16_t language = kEnglishUs;
    uint32_t codePage = 0;
    std::vector<uint8_t> data;
    uint32_t placedAt = 0;   // nonzero: the stub holds the data at this address, where it stays
};

// The stub's resources in tree order; empty when it has no resource
// directory. Throws PackError when the tree is damaged.
std::vector<Resource> readStubResources(const StubImage& stub, const std::string& name);

// Puts resource in place of every language of the same type and name.
void putResource(std::vector<Resource>& resources, Resource resource);
void removeResourceType(std::vector<Resource>& resources, uint16_t type);

// The tree as one section's bytes, for the section at address `rva`. Keys
// are sorted as the loader's binary search needs (names first, then numbers);
// directories carry no time stamp, so the bytes depend on the resources only.
std::vector<uint8_t> writeResourceTree(std::vector<Resource> resources, uint32_t rva);

// Writes resources into the stub's ".rsrc" section before ".VEXA" and points
// the resource directory at it. Throws PackError when the section table has
// no room for one more header.
void installStubResources(StubImage& stub, const std::vector<Resource>& resources, const std::string& name);

}  // namespace vexapack
