#pragma once
// The payload's options record (format/payload_options.h): the settings that
// have no place in the ConfigBlock, written at the very end of the section.

#include <cstdint>
#include <vector>

namespace vexapack {

class IniSection;

// The record for the author's INI file; empty when no option is set, so a
// setup without options ends exactly as setups always have.
std::vector<uint8_t> optionsRecord(const IniSection& ini);

}  // namespace vexapack
