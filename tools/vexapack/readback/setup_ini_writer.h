#pragma once
// What `vexapack extract` writes beside the streams: the names it gives them
// and a setup.ini from which `vexapack build` makes the same launcher again,
// byte for byte, with the same stub. Whatever an INI file cannot say (a text
// with a line break, a caption without "Vexa Installation", a block that
// another tool wrote) is named in a note.

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pe/identity_readback.h"
#include "readback/payload_walk.h"

namespace vexapack {

struct ExtractNames {
    std::filesystem::path folder;
    std::string package;   // the package's file: its PackageFileName when that is a plain, free name
    std::string icon = "icon.ico";   // the author's icons, when the setup has them
    // Each packed prerequisite in a folder of its own under the name the
    // launcher gives it, so that build stores the same name again.
    std::map<int, std::string> prerequisites;

    std::string nameOf(const StreamId& stream) const;
};

ExtractNames extractNames(const std::filesystem::path& folder, const PayloadReport& report);

struct SetupIni {
    std::string text;
    std::vector<std::string> notes;   // what the file cannot carry
};

// password: as given to extract (a locked setup is extracted only with it).
// identity: what build wrote into the resources (ExecutionLevel, the
// version texts, the icon).
SetupIni setupIniOf(vexa::ByteSource& source, const PayloadReport& report, const IdentityReadBack& identity,
                    const ExtractNames& names, const std::optional<std::string>& password,
                    const std::string& setupName);

struct RebuildCheck {
    bool same = false;
    std::string note;   // how to rebuild the same bytes, or what keeps them from coming out the same
};

// Builds setup.ini in memory against the original and says whether the
// bytes come out the same, and with which stub.
RebuildCheck checkRebuild(const std::filesystem::path& iniFile, const std::string& setupFile,
                                      const PayloadReport& report, std::span<const uint8_t> builtInStub);

// A name that every file system takes as one file in the folder: no folder
// parts, no reserved characters or device names.
bool isPlainFileName(const std::string& name);

}  // namespace vexapack
