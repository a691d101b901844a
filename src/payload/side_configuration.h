#pragma once
// The side configuration file: the launcher's path with the extension ".ini",
// section "VexaInstaller". Used when the ".VEXA" section holds no payload.

#include <cstddef>
#include <cstdint>

#include "format/number_text.h"

namespace vexa {

constexpr char kSideSection[] = "VexaInstaller";

// Replaces everything from the last "." of path by ".ini". False when the path
// has no "." or the result does not fit.
bool SideConfigurationPath(const char* modulePath, char* iniPath, size_t capacity);

}  // namespace vexa
