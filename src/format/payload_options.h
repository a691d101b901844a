#pragma once
// Options of a payload that the ConfigBlock has no place for. The block's
// layout is fixed (setups in use and the tools that read them rely on it),
// so vexapack puts these into a small record at the very end of the ".VEXA"
// section, behind the streams and their padding:
//
//   uint32 flags (little-endian; kPassInstallerExitCode, ...)
//   8 bytes tag "VexaOpt1"
//
// A section that does not end in the tag (every setup made before the
// record existed) has no options: all flags 0.

#include <cstdint>

#include "format/byte_source.h"

namespace vexa {

constexpr uint8_t kPayloadOptionsTag[8] = {'V', 'e', 'x', 'a', 'O', 'p', 't', '1'};
constexpr uint32_t kPayloadOptionsSize = 4 + sizeof kPayloadOptionsTag;

// The launcher ends with msiexec's exit code (InstallerExitCode=1).
constexpr uint32_t kPassInstallerExitCode = 1u << 0;

// The flags of the record that ends the section at sectionOffset with
// sectionSize bytes; 0 without a record. The source's position is kept.
uint32_t readPayloadOptions(ByteSource& source, uint32_t sectionOffset, uint32_t sectionSize);
// The record's bytes.
void writePayloadOptions(uint32_t flags, uint8_t (&record)[kPayloadOptionsSize]);

}  // namespace vexa
