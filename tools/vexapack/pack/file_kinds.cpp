#include "pack/file_kinds.h"

#include <array>
#include <cstring>
#include <fstream>

#include "pack_error.h"

namespace vexapack {

namespace {

constexpr uint8_t kCompoundMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kCompoundHeaderSize = 512;
constexpr size_t kDirectoryEntrySize = 128;
constexpr size_t kEntryClassOffset = 80;   // the entry's CLSID, 16 bytes
constexpr uint32_t kLastRegularSector = 0xFFFFFFF9;

// The Windows Installer classes differ only in their first byte:
// {000C10xx-0000-0000-C000-000000000046} stored little-endian.
constexpr uint8_t kInstallerClassTail[15] = {0x10, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

uint16_t word16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t word32(const uint8_t* at) {
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

bool readAt(std::ifstream& in, uint64_t offset, uint8_t* buffer, size_t count) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return in && static_cast<size_t>(in.gcount()) == count;
}

// The root storage is the first entry of the directory, whose first sector
// the header names; sectors are 512 bytes (version 3) or 4096 (version 4)
// and sector n starts after the header's own sector.
FileKind compoundKind(std::ifstream& in, const uint8_t* header) {
    const uint16_t shift = word16(header + 30);
    if (shift != 9 && shift != 12) return FileKind::Other;
    const uint32_t directoryStart = word32(header + 48);
    if (directoryStart > kLastRegularSector) return FileKind::Other;
    const uint64_t sectorSize = uint64_t{1} << shift;
    std::array<uint8_t, kDirectoryEntrySize> root{};
    if (!readAt(in, (uint64_t{directoryStart} + 1) * sectorSize, root.data(), root.size())) return FileKind::Other;
    const uint8_t* clsid = root.data() + kEntryClassOffset;
    if (std::memcmp(clsid + 1, kInstallerClassTail, sizeof kInstallerClassTail) != 0)
        return FileKind::OtherCompoundFile;
    switch (clsid[0]) {
        case 0x84: return FileKind::InstallerDatabase;
        case 0x82: return FileKind::Transform;
        case 0x86: return FileKind::Patch;
        default: return FileKind::OtherCompoundFile;
    }
}

// DOS header "MZ", its e_lfanew at 0x3C, and there "PE\0\0".
FileKind programKind(std::ifstream& in, const uint8_t* header) {
    const uint32_t peOffset = word32(header + 0x3C);
    uint8_t signature[4] = {};
    if (peOffset < 0x40 || !readAt(in, peOffset, signature, sizeof signature)) return FileKind::Other;
    return std::memcmp(signature, "PE\0\0", 4) == 0 ? FileKind::WindowsProgram : FileKind::Other;
}

}  // namespace

FileKind kindOfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<uint8_t, kCompoundHeaderSize> header{};
    if (!readAt(in, 0, header.data(), 0x40)) return FileKind::Other;
    if (header[0] == 'M' && header[1] == 'Z') return programKind(in, header.data());
    if (std::memcmp(header.data(), kCompoundMagic, sizeof kCompoundMagic) != 0) return FileKind::Other;
    if (!readAt(in, 0, header.data(), header.size())) return FileKind::Other;
    return compoundKind(in, header.data());
}

std::string describeKind(FileKind kind) {
    switch (kind) {
        case FileKind::InstallerDatabase: return "a Windows Installer database (.msi)";
        case FileKind::Transform: return "a transform (.mst)";
        case FileKind::Patch: return "a patch (.msp)";
        case FileKind::OtherCompoundFile: return "a compound file of another kind";
        case FileKind::WindowsProgram: return "a Windows program";
        case FileKind::Other: break;
    }
    return "a file of another kind";
}

void expectKind(FileKind wanted, const std::string& key, const std::string& shown, const std::filesystem::path& path) {
    const FileKind found = kindOfFile(path);
    if (found == wanted) return;
    std::string message = key + ": \"" + shown + "\" is not " + describeKind(wanted);
    if (found != FileKind::Other) message += " but " + describeKind(found);
    throw PackError(message);
}

}  // namespace vexapack
