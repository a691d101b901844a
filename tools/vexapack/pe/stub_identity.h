#pragma once
// What Windows learns about the packed setup.exe before it runs it: the
// application manifest (requested rights, supported Windows versions, DPI
// awareness, common controls 6), the version resource that Explorer's
// properties show, and the icon. Read from the author's INI file
// (ExecutionLevel, CompanyName, FileDescription, LegalCopyright, Icon, and
// the setup's own ProductName and ProductVersion); written into the stub's
// resources when vexapack packs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pe/stub_resources.h"
#include "text/ini_file.h"

namespace vexapack {

enum class ExecutionLevel { RequireAdministrator, HighestAvailable, AsInvoker };

struct StubIdentity {
    ExecutionLevel level = ExecutionLevel::RequireAdministrator;
    std::string productName;
    std::string productVersion;
    std::string companyName;
    std::string fileDescription;
    std::string legalCopyright;
    // Given (even empty) by the INI file; else the output's file name.
    std::optional<std::string> originalFilename;
    std::optional<std::string> internalName;
    std::string outputName;       // set by the caller that knows the output
    // The LANGIDs of the setup's languages, the first entry's first: one
    // string table and translation each.
    std::vector<uint16_t> languages{kEnglishUs};
    std::filesystem::path icon;   // empty: the stub's own icon stays
};

// Throws PackError naming the key (and file) at fault.
// What the INI leaves out of ProductName and ProductVersion (the package's own).
struct ProductDefaults {
    std::string name;
    std::string version;
};

StubIdentity readStubIdentity(const IniSection& ini, const std::filesystem::path& baseFolder,
                              const ProductDefaults& product = {});

// The manifest's text; the stub's resources/setup.manifest is the text of
// the default level.
std::string applicationManifest(ExecutionLevel level);
const char* levelName(ExecutionLevel level);
// "requireAdministrator", ... (any case); false for another text.
bool levelOfName(const std::string& name, ExecutionLevel& level);

// The first LANGID of a language entry ("Deutsch,1031,2055" -> 1031); 0
// when it has none.
uint16_t firstLanguageId(const std::string& entry);

// VS_VERSIONINFO: numbers from ProductVersion's leading numbers, texts as
// UTF-16 (UTF-8 when the text is valid UTF-8, else each byte as Latin-1),
// the same texts in one Unicode string table per language.
std::vector<uint8_t> versionResource(const StubIdentity& identity);

// The RT_ICON images and the RT_GROUP_ICON of an .ico file's bytes; throws
// PackError naming the Icon key and the file.
std::vector<Resource> iconResources(const std::vector<uint8_t>& icoFile, const std::string& fileName);

// Replaces manifest, version resource and (when identity.icon is set) the
// icons of the stub. A stub without resources (not a launcher, only a test
// shell) is left as it is; the result then says so.
bool writeStubIdentity(StubImage& stub, const StubIdentity& identity, const std::string& stubName);

}  // namespace vexapack
