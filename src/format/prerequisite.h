#pragma once
// A prerequisite entry as an author writes it (Prerequisite<n> and its
// keys): the forms of its check, its least version and its architecture,
// parsed the same way by the launcher, which acts on them, and by vexapack,
// which refuses what the launcher could not read.
//
//   registry ROOT\Key\Path\ValueName   ROOT HKLM or HKCU; a trailing
//                                      backslash tests the key itself
//   product {ProductCode}              Windows Installer has that product
//   upgrade {UpgradeCode}              any product of that family
//   file PATH                          environment variables expanded
//   netfx                              the .NET Framework 4.5 or later
//
// Versions: a leading 'v' ignored, up to four numbers separated by dots,
// compared numerically ("v14.40.33810.00" is 14.40.33810.0).

#include <cstddef>
#include <cstdint>

namespace vexa {

// The entry's values, in the order of their keys (Prerequisite<n>,
// PrerequisiteFile<n>, ...). StreamSize has no key: vexapack stores the
// packed file's stream size beside its name.
enum class PrerequisiteKey : uint8_t {
    Name, File, Url, Size, Hash, Check, Version, Architecture, Args, QuietArgs, ExitCodes, StreamSize, Count,
};
constexpr int kPrerequisiteKeyCount = static_cast<int>(PrerequisiteKey::Count);
constexpr int kMaxPrerequisites = 99;

enum class CheckKind : uint8_t { None, Registry, Product, Upgrade, File, NetFx };

struct PrerequisiteCheck {
    CheckKind kind = CheckKind::None;
    bool currentUser = false;          // registry: HKCU, else HKLM
    // Registry: the key path; product, upgrade: the braced code; file: the
    // path. Points into the parsed text, which the parser cuts in place.
    const char* subject = "";
    const char* valueName = nullptr;   // registry: the value; null: the key itself
};

// Cuts text in place. An empty text is CheckKind::None. False when the
// text is none of the forms.
bool parsePrerequisiteCheck(char* text, PrerequisiteCheck& check);

struct CheckVersion {
    uint32_t parts[4] = {};
};
// False unless text is 1 to 4 numbers (each below 2^32) behind an optional 'v'.
bool parseCheckVersion(const char* text, CheckVersion& version);
// -1, 0 or 1, part by part.
int compareCheckVersions(const CheckVersion& a, const CheckVersion& b);

enum class Architecture : uint8_t { X86, X64, Arm64 };
// "x86" (also the empty text), "x64", "arm64", in any letter case.
bool parseArchitecture(const char* text, Architecture& architecture);

// The installer's kind, by the ending of its file name or URL path
// (a query behind '?' ignored).
enum class InstallerKind : uint8_t { Unknown, Exe, Msi, Msu };
InstallerKind installerKindOf(const char* nameOrUrl);

// A braced GUID of 38 characters.
bool IsBracedGuid(const char* text);

}  // namespace vexa
