// The Windows reader of msi_properties.h: the system's MSI.DLL.

#ifdef _WIN32

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

#include "pack/msi_properties.h"
#include "pack_error.h"
#include "text/wide_text.h"

namespace vexapack {

namespace {

class MsiHandle {
public:
    MsiHandle() = default;
    ~MsiHandle() {
        if (handle_) MsiCloseHandle(handle_);
    }
    MsiHandle(const MsiHandle&) = delete;
    MsiHandle& operator=(const MsiHandle&) = delete;
    MSIHANDLE* out() { return &handle_; }
    MSIHANDLE get() const { return handle_; }

private:
    MSIHANDLE handle_ = 0;
};

std::string recordText(MSIHANDLE record, UINT field) {
    WCHAR empty[1] = {};
    DWORD length = 0;
    if (MsiRecordGetStringW(record, field, empty, &length) != ERROR_MORE_DATA) return "";
    std::vector<WCHAR> text(length + 1);
    length = static_cast<DWORD>(text.size());
    if (MsiRecordGetStringW(record, field, text.data(), &length) != ERROR_SUCCESS) return "";
    return utf8FromWide(std::wstring(text.data(), length));
}

}  // namespace

PackageProperties readPackageProperties(const std::filesystem::path& package, const std::string& key,
                                        const std::string& shown) {
    const std::string prefix = key + ": \"" + shown + "\": ";
    MsiHandle database;
    UINT result = MsiOpenDatabaseW(package.c_str(), reinterpret_cast<LPCWSTR>(MSIDBOPEN_READONLY), database.out());
    if (result != ERROR_SUCCESS)
        throw PackError(prefix + "Windows Installer cannot open it as a database (error " + std::to_string(result) +
                        ")");
    MsiHandle view;
    result = MsiDatabaseOpenViewW(database.get(), L"SELECT `Property`, `Value` FROM `Property`", view.out());
    if (result == ERROR_SUCCESS) result = MsiViewExecute(view.get(), 0);
    if (result != ERROR_SUCCESS)
        throw PackError(prefix + "its Property table cannot be read (error " + std::to_string(result) + ")");
    PackageProperties properties;
    while (true) {
        MsiHandle record;
        if (MsiViewFetch(view.get(), record.out()) != ERROR_SUCCESS) break;
        takeProperty(properties, recordText(record.get(), 1), recordText(record.get(), 2));
    }
    return properties;
}

}  // namespace vexapack

#endif
