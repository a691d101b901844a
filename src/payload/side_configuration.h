#pragma once
// The side configuration file: the launcher's path with the extension ".ini",
// section "VexaInstaller". Used when the ".VEXA" section holds no payload.

#include <cstddef>
#include <cstdint>

namespace vexa {

constexpr char kSideSection[] = "VexaInstaller";

// Replaces everything from the last "." of path by ".ini". False when the path
// has no "." or the result does not fit.
bool SideConfigurationPath(const char* modulePath, char* iniPath, size_t capacity);

struct RequiredVersion {
    uint32_t ms = 0;
    uint32_t ls = 0;
};

// "major.minor.build.revision"; missing numbers count as 0.
RequiredVersion ParseRequiredVersion(const char* text);

}  // namespace vexa
