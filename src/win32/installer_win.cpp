// Windows Installer's product calls (MSI.DLL) and file versions
// (VERSION.DLL), both loaded from the system folder at run time.

#include "win32/system_library_win.h"
#include "win32/win32_os.h"

namespace vexa {

namespace {

using GetFileVersionInfoCall = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using VerQueryValueCall = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
using MsiGetProductInfoCall = UINT(WINAPI*)(LPCSTR, LPCSTR, LPSTR, LPDWORD);
using MsiConfigureProductCall = UINT(WINAPI*)(LPCSTR, int, int);
using MsiEnumRelatedProductsCall = UINT(WINAPI*)(LPCSTR, DWORD, DWORD, LPSTR);

constexpr int kDefaultInstallLevel = 0;     // INSTALLLEVEL_DEFAULT
constexpr int kInstallStateAbsent = 2;      // INSTALLSTATE_ABSENT
// Enough for the fixed part at the front of any version resource.
constexpr DWORD kVersionInfoCapacity = 1536;

// MSI.DLL, loaded at the first product call and kept for the process: the
// removal and the next version query run on the same loaded library.
struct InstallerLibrary {
    bool loadTried = false;
    MsiGetProductInfoCall getProductInfo = nullptr;
    MsiConfigureProductCall configureProduct = nullptr;
    MsiEnumRelatedProductsCall enumRelatedProducts = nullptr;
};
InstallerLibrary installer;

const InstallerLibrary& installerLibrary() {
    if (installer.loadTried) return installer;
    installer.loadTried = true;
    HMODULE library = win32::LoadSystemLibrary("MSI.DLL");
    if (!library) return installer;
    installer.getProductInfo = win32::LibraryEntry<MsiGetProductInfoCall>(library, "MsiGetProductInfoA");
    installer.configureProduct = win32::LibraryEntry<MsiConfigureProductCall>(library, "MsiConfigureProductA");
    installer.enumRelatedProducts = win32::LibraryEntry<MsiEnumRelatedProductsCall>(library, "MsiEnumRelatedProductsA");
    return installer;
}

bool ProductInfo(const char* productCode, const char* property, char* buffer, uint32_t capacity) {
    if (capacity == 0) return false;
    buffer[0] = '\0';
    MsiGetProductInfoCall getProductInfo = installerLibrary().getProductInfo;
    if (!getProductInfo) return false;
    DWORD size = capacity;
    if (getProductInfo(productCode, property, buffer, &size) != ERROR_SUCCESS) return false;
    buffer[capacity - 1] = '\0';
    return true;
}

}  // namespace

bool Win32Os::installedProductVersion(const char* productCode, char* buffer, uint32_t capacity) {
    return ProductInfo(productCode, "VersionString", buffer, capacity);
}

bool Win32Os::installedProductSource(const char* productCode, char* buffer, uint32_t capacity) {
    return ProductInfo(productCode, "InstallSource", buffer, capacity);
}

bool Win32Os::relatedProduct(const char* upgradeCode, uint32_t index, char (&productCode)[39]) {
    MsiEnumRelatedProductsCall enumRelated = installerLibrary().enumRelatedProducts;
    return enumRelated && enumRelated(upgradeCode, 0, index, productCode) == ERROR_SUCCESS;
}

ProductRemoval Win32Os::removeProduct(const char* productCode) {
    MsiConfigureProductCall configureProduct = installerLibrary().configureProduct;
    if (!configureProduct) return ProductRemoval::Unavailable;
    return configureProduct(productCode, kDefaultInstallLevel, kInstallStateAbsent) == ERROR_SUCCESS
               ? ProductRemoval::Removed
               : ProductRemoval::Failed;
}

// VERSION.DLL is loaded for each reading and freed after it.
bool Win32Os::fileVersion(const char* path, uint32_t& versionMS, uint32_t& versionLS) {
    win32::OwnedLibrary library(win32::LoadSystemLibrary("VERSION.DLL"));
    if (!library) return false;
    auto getInfo = win32::LibraryEntry<GetFileVersionInfoCall>(library.get(), "GetFileVersionInfoA");
    auto queryValue = win32::LibraryEntry<VerQueryValueCall>(library.get(), "VerQueryValueA");
    if (!getInfo || !queryValue) return false;
    char information[kVersionInfoCapacity];
    if (!getInfo(path, 0, sizeof information, information)) return false;
    void* fixed = nullptr;
    UINT length = 0;
    if (!queryValue(information, "\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO))
        return false;
    versionMS = static_cast<VS_FIXEDFILEINFO*>(fixed)->dwFileVersionMS;
    versionLS = static_cast<VS_FIXEDFILEINFO*>(fixed)->dwFileVersionLS;
    return true;
}

}  // namespace vexa
