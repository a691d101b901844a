#pragma once
// What a file handed to vexapack is, told from its own bytes: a compound
// file (OLE structured storage) of the Windows Installer classes, a Windows
// program, or something else. The checks throw a PackError that names the key
// and the file, so a transform given as the package (or a text file given as
// a runtime) is refused before it is packed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vexapack {

enum class FileKind {
    InstallerDatabase,   // compound file, root class {000C1084-0000-0000-C000-000000000046}
    Transform,           // {000C1082-...}
    Patch,               // {000C1086-...}
    OtherCompoundFile,   // another class (a Word document, ...)
    WindowsProgram,      // MZ and a PE header
    Other,
};

// Reads at most the header and the root directory entry of the file.
FileKind kindOfFile(const std::filesystem::path& file);

// "a Windows Installer database (.msi)", "a transform (.mst)", ...
std::string describeKind(FileKind kind);

// Each names key and shown (the file as the INI file writes it) when the
// file at path is not of the kind the key says.
void expectKind(FileKind wanted, const std::string& key, const std::string& shown, const std::filesystem::path& path);

}  // namespace vexapack
