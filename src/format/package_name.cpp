#include "format/package_name.h"

#include <cstring>

namespace vexa {

namespace {

bool isAsciiLetter(uint8_t byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }

// Without case; the stem holds no control character by now, so folding
// 0x20 changes letters only among the bytes that can match.
bool sameName(const char* stem, size_t length, const char* device) {
    if (std::strlen(device) != length) return false;
    for (size_t i = 0; i < length; ++i)
        if ((static_cast<uint8_t>(stem[i]) | 0x20) != (static_cast<uint8_t>(device[i]) | 0x20)) return false;
    return true;
}

// The system keeps these names for devices whatever the extension, and
// blanks before the first dot do not count; COM and LPT take a digit or
// (in the Western code page) a superscript one, two or three.
bool isDeviceStem(const char* name) {
    size_t length = std::strcspn(name, ".");
    while (length > 0 && name[length - 1] == ' ') --length;
    static constexpr const char* kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices)
        if (sameName(name, length, device)) return true;
    if (length != 4 || !(sameName(name, 3, "COM") || sameName(name, 3, "LPT"))) return false;
    const uint8_t number = static_cast<uint8_t>(name[3]);
    return (number >= '0' && number <= '9') || number == 0xB9 || number == 0xB2 || number == 0xB3;
}

bool staysInItsFolder(const char* name, size_t length, const LeadBytes& leadBytes) {
    if (std::strstr(name, "..") != nullptr) return false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t byte = static_cast<uint8_t>(name[i]);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (leadBytes.isLeadByte(byte) && i + 1 < length) {
            ++i;
            continue;
        }
        if (byte == '\\' || byte == '/' || byte == ':') return false;
    }
    return true;
}

}  // namespace

PackageNameFault packageNameFault(const char* name, bool packed, const LeadBytes& leadBytes) {
    const size_t length = std::strlen(name);
    if (length == 0) return packed ? PackageNameFault::Missing : PackageNameFault::None;
    if (!staysInItsFolder(name, length, leadBytes)) return PackageNameFault::NotPlain;
    if (length < 5) return PackageNameFault::NoExtension;
    const char* extension = name + length - 4;
    if (extension[0] != '.' || !isAsciiLetter(extension[1]) || !isAsciiLetter(extension[2]) ||
        !isAsciiLetter(extension[3]))
        return PackageNameFault::NoExtension;
    return isDeviceStem(name) ? PackageNameFault::Device : PackageNameFault::None;
}

}  // namespace vexa
