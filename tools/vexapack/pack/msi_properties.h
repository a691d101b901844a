#pragma once
// The properties of a Windows Installer database that a setup repeats, read
// from its Property table by a real Windows Installer library: libmsi on
// Linux (msi_properties.cpp), the system's MSI.DLL on Windows
// (msi_properties_win.cpp). Values are UTF-8; a property the table lacks is
// empty.

#include <filesystem>
#include <string>

namespace vexapack {

struct PackageProperties {
    std::string productCode, productVersion, productName, productLanguage, manufacturer;
};

// Throws PackError naming key and shown (the package as the INI file writes
// it) when the library cannot open the database or read its Property table.
PackageProperties readPackageProperties(const std::filesystem::path& package, const std::string& key,
                                        const std::string& shown);

// Keeps the properties that a setup repeats; used by both readers.
void takeProperty(PackageProperties& into, const std::string& name, const std::string& value);

}  // namespace vexapack
