#pragma once
// What `vexapack build` wrote into a packed launcher's resources, read back
// for inspect and extract: the manifest's execution level, the version
// resource's texts and translations, and the icons when they are the
// author's (they lie in the resource section that vexapack writes, not in
// the stub's own data). Reads a signed file too; never trusts the tree.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pe/stub_identity.h"
#include "pe/stub_resources.h"

namespace vexapack {

struct IdentityReadBack {
    bool readable = false;                     // the file's resource tree could be walked
    std::string fault;                         // else why not
    std::vector<Resource> resources;
    std::optional<ExecutionLevel> level;       // the manifest vexapack writes for this level
    std::string manifestLevel;                 // the level the manifest names, as written
    bool hasVersion = false;
    // The first string table's texts (UTF-8), by key, in stored order.
    std::vector<std::pair<std::string, std::string>> versionTexts;
    std::vector<uint16_t> translations;        // LANGIDs, in stored order
    std::vector<uint16_t> translationCodePages;
    // The author's icons as an .ico file; empty when the icons are the stub's own.
    std::vector<uint8_t> iconFile;
    bool iconsInPackedSection = false;         // the icons lie in vexapack's resource section

    // The version resource's text of key; empty when it has none.
    std::string versionText(const std::string& key) const;
    bool hasVersionText(const std::string& key) const;
};

IdentityReadBack readIdentityBack(const std::filesystem::path& file);

}  // namespace vexapack
