#pragma once
// The registry and INI profile role of the platform seam: the runtime and
// .NET keys, the resume command, the environment clean-up and the side
// configuration file.

#include "os/os_types.h"

namespace vexa {

// The value types readRegistryValue reports, as the registry numbers them.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegDword = 4;

class Registry {
public:
    virtual bool registryKeyExists(RegistryRoot root, const char* key) = 0;
    virtual bool readRegistryText(RegistryRoot root, const char* key, const char* value,
                                  char* buffer, size_t capacity) = 0;
    // A value of at most four bytes (the proxy settings' REG_DWORDs),
    // through the one value reader below.
    bool readRegistryNumber(RegistryRoot root, const char* key, const char* value, uint32_t& number) {
        uint32_t type = 0, size = sizeof number;
        number = 0;
        return readRegistryValue(root, key, value, false, type, &number, size);
    }
    // A value's type and data: at most size bytes, size then the data's
    // length; false when it is absent or does not fit. value null: whether
    // the key itself opens (type and size 0). view64: the 64-bit view of a
    // 64-bit Windows, which a 32-bit program sees only when it asks.
    virtual bool readRegistryValue(RegistryRoot root, const char* key, const char* value, bool view64,
                                   uint32_t& type, void* data, uint32_t& size) = 0;
    // The data size of a value, without reading its data; false when it cannot be queried.
    virtual bool queryRegistryValueSize(RegistryRoot root, const char* key, const char* value,
                                        uint32_t& size) = 0;
    // Creates or opens key (all access) and sets value to text as REG_SZ.
    virtual bool createRegistryText(RegistryRoot root, const char* key, const char* value,
                                    const char* text) = 0;
    virtual bool deleteRegistryValue(RegistryRoot root, const char* key, const char* value) = 0;

    // An open registry key for reading and setting values; null when it cannot be opened.
    virtual RegistryKeyHandle openRegistryKeyForChange(RegistryRoot root, const char* key) = 0;
    // The value at index: its name, type and data size, without its data.
    // False at the end of the values or when the name does not fit.
    virtual bool enumerateRegistryValue(RegistryKeyHandle key, uint32_t index, char* name, size_t capacity,
                                        uint32_t& type, uint32_t& dataSize) = 0;
    virtual bool deleteValueOfKey(RegistryKeyHandle key, const char* name) = 0;
    virtual bool setValueOfKey(RegistryKeyHandle key, const char* name, uint32_t type, const void* data,
                               uint32_t size) = 0;
    virtual void closeRegistryKey(RegistryKeyHandle key) = 0;

    // GetPrivateProfileString semantics: a missing key gives the default, a
    // present empty key gives an empty text; the value is cut at capacity.
    virtual size_t readProfileText(const char* iniPath, const char* section, const char* key,
                                   const char* fallback, char* buffer, size_t capacity) = 0;
    virtual int readProfileInt(const char* iniPath, const char* section, const char* key,
                               int fallback) = 0;

protected:
    ~Registry() = default;
};

}  // namespace vexa
