#pragma once
// The name under which the launcher places the package stream: a file of its
// own folder below the common files folder, whose last three characters it
// replaces by MSI or MST. vexapack refuses to build what the launcher would
// refuse at the user's machine, so both ask this one rule.

#include <cstdint>

namespace vexa {

// The double-byte lead bytes of the code page the name is read in: a trail
// byte may be 0x5C and is then no backslash.
class LeadBytes {
public:
    virtual bool isLeadByte(uint8_t byte) const = 0;

protected:
    ~LeadBytes() = default;
};

enum class PackageNameFault : uint8_t {
    None,
    Missing,       // empty, while the package is packed
    NotPlain,      // a separator, a drive, "..", a control character: it would leave its folder
    NoExtension,   // no name, dot and three letters to replace
    Device,        // CON, AUX, COM1, ... before the first dot: a device in every folder
};

// name is the stored text; packed: the payload carries the package stream
// (a package named by its location needs no name).
PackageNameFault packageNameFault(const char* name, bool packed, const LeadBytes& leadBytes);

}  // namespace vexa
