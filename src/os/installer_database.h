#pragma once
// The Windows Installer role of the platform seam: what is installed under a
// product code, and its removal. MSI.DLL is loaded by the platform, from the
// system folder only, on first use; without it nothing is installed.

#include "os/os_types.h"

namespace vexa {

enum class ProductRemoval {
    Unavailable,   // MSI.DLL or its MsiConfigureProductA is missing: nothing was asked
    Removed,
    Failed,        // Windows Installer was asked and refused or failed
};

class InstallerDatabase {
public:
    // The VersionString of the installed product into buffer (cut at
    // capacity); false when MSI.DLL or its entry is missing, the product is
    // not installed or its version does not fit.
    virtual bool installedProductVersion(const char* productCode, char* buffer, uint32_t capacity) = 0;
    // The product code (39 bytes with the NUL) of the installed product of
    // that upgrade code at index (from 0); false past the last one.
    virtual bool relatedProduct(const char* upgradeCode, uint32_t index, char (&productCode)[39]) = 0;
    // The folder the installed product was installed from (its
    // InstallSource), as installedProductVersion reads the version.
    virtual bool installedProductSource(const char* productCode, char* buffer, uint32_t capacity) = 0;
    // Removes the product (install level default, state absent).
    virtual ProductRemoval removeProduct(const char* productCode) = 0;

protected:
    ~InstallerDatabase() = default;
};

}  // namespace vexa
