// Registry values and INI profile reads.

#include "win32/owned_win.h"
#include "win32/win32_os.h"

namespace vexa {

namespace {

// The predefined roots are not opened here and need no closing. The return after the switch
// catches a value outside the three names and falls back to the current user's root.
HKEY rootKey(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
        case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    }
    return HKEY_CURRENT_USER;
}

// Null stands for every failure, so callers cannot tell a missing key from a denied one. Null is
// also what KeyTraits::none() returns, so an OwnedKey built from a failed open closes nothing.
HKEY openKey(RegistryRoot root, const char* key, REGSAM access) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(rootKey(root), key, 0, access, &opened) != ERROR_SUCCESS) return nullptr;
    return opened;
}

}  // namespace

// The temporary owner lives until the end of the statement, so the key is closed after the test. A
// key that denies KEY_READ counts as absent.
bool Win32Os::registryKeyExists(RegistryRoot root, const char* key) {
    return static_cast<bool>(win32::OwnedKey(openKey(root, key, KEY_READ)));
}

// The value's type is not asked for, so data that is not text arrives as raw bytes and
// REG_EXPAND_SZ text keeps its %names% unexpanded.
bool Win32Os::readRegistryText(RegistryRoot root, const char* key, const char* value, char* buffer,
                               size_t capacity) {
    // With no room even for a NUL, the write to buffer[0] below would land outside the buffer.
    if (capacity == 0) return false;
    buffer[0] = '\0';
    win32::OwnedKey opened(openKey(root, key, KEY_QUERY_VALUE));
    if (!opened) return false;
    // The whole buffer is offered, as the system counts it (the NUL
    // included). Stored data need not end in a NUL: such data that fills the
    // buffer leaves no room for one and does not fit.
    DWORD size = static_cast<DWORD>(capacity);
    if (RegQueryValueExA(opened.get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        (size == capacity && buffer[size - 1] != '\0')) {
        // Clears whatever the query left behind, so that a failed read leaves an empty string.
        buffer[0] = '\0';
        return false;
    }
    // With capacity 8, "abc" stored without a NUL gives size 3 and the NUL goes to buffer[3]. A
    // size of 8 gets here only if buffer[7] is already NUL, and the clamp to capacity - 1 keeps
    // the write inside.
    buffer[size < capacity ? size : capacity - 1] = '\0';
    return true;
}

bool Win32Os::readRegistryValue(RegistryRoot root, const char* key, const char* value, bool view64, uint32_t& type,
                                void* data, uint32_t& size) {
    type = 0;
    // Older Windows refuse a view flag they do not know: it is only asked for on 64-bit Windows.
    win32::OwnedKey opened(openKey(root, key, KEY_QUERY_VALUE | (view64 ? KEY_WOW64_64KEY : 0)));
    if (!opened) return false;
    if (!value) {
        size = 0;
        return true;
    }
    DWORD kind = 0, length = size;
    if (RegQueryValueExA(opened.get(), value, nullptr, &kind, static_cast<BYTE*>(data), &length) != ERROR_SUCCESS)
        return false;
    type = kind;
    size = length;
    return true;
}

bool Win32Os::deleteRegistryValue(RegistryRoot root, const char* key, const char* value) {
    win32::OwnedKey opened(openKey(root, key, KEY_SET_VALUE));
    return opened && RegDeleteValueA(opened.get(), value) == ERROR_SUCCESS;
}

// Asks for both rights because one handle serves enumerateRegistryValue, deleteValueOfKey and
// setValueOfKey.
RegistryKeyHandle Win32Os::openRegistryKeyForChange(RegistryRoot root, const char* key) {
    return openKey(root, key, KEY_QUERY_VALUE | KEY_SET_VALUE);
}

bool Win32Os::enumerateRegistryValue(RegistryKeyHandle key, uint32_t index, char* name, size_t capacity, uint32_t& type,
                                     uint32_t& dataSize) {
    // In and out parameter: the room in characters with the NUL on entry, the name's length
    // without it on return.
    DWORD nameLength = static_cast<DWORD>(capacity);
    DWORD valueType = 0, size = 0;
    // The data pointer is null, so just the type and the byte count are fetched.
    LONG result = RegEnumValueA(static_cast<HKEY>(key), index, name, &nameLength, nullptr, &valueType,
                                nullptr, &size);
    type = valueType;
    dataSize = size;
    return result == ERROR_SUCCESS;
}

bool Win32Os::deleteValueOfKey(RegistryKeyHandle key, const char* name) {
    return RegDeleteValueA(static_cast<HKEY>(key), name) == ERROR_SUCCESS;
}

bool Win32Os::setValueOfKey(RegistryKeyHandle key, const char* name, uint32_t type, const void* data, uint32_t size) {
    return RegSetValueExA(static_cast<HKEY>(key), name, 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

void Win32Os::closeRegistryKey(RegistryKeyHandle key) { RegCloseKey(static_cast<HKEY>(key)); }

// Once the key is open, size is written even if the query fails. If the key does not open, size
// keeps the caller's value.
bool Win32Os::queryRegistryValueSize(RegistryRoot root, const char* key, const char* value, uint32_t& size) {
    win32::OwnedKey opened(openKey(root, key, KEY_QUERY_VALUE));
    if (!opened) return false;
    DWORD dataSize = 0;
    LONG result = RegQueryValueExA(opened.get(), value, nullptr, nullptr, nullptr, &dataSize);
    size = dataSize;
    return result == ERROR_SUCCESS;
}

// Opens the key if it exists already and creates it otherwise, then sets the value, replacing an
// old one of that name.
bool Win32Os::createRegistryText(RegistryRoot root, const char* key, const char* value, const char* text) {
    HKEY created = nullptr;
    if (RegCreateKeyExA(rootKey(root), key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr) !=
        ERROR_SUCCESS)
        return false;
    win32::OwnedKey owned(created);
    // The + 1 stores the NUL too: "abc" is written as 4 bytes.
    return RegSetValueExA(created, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(lstrlenA(text) + 1)) == ERROR_SUCCESS;
}

size_t Win32Os::readProfileText(const char* iniPath, const char* section, const char* key,
                                const char* fallback, char* buffer, size_t capacity) {
    return GetPrivateProfileStringA(section, key, fallback, buffer, static_cast<DWORD>(capacity), iniPath);
}

// The system call returns an unsigned number; the cast brings a negative entry or fallback back to
// its sign.
int Win32Os::readProfileInt(const char* iniPath, const char* section, const char* key, int fallback) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, fallback, iniPath));
}

}  // namespace vexa
