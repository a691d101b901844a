// The scripted platform's runtime, previous-version and restart services.

#include <algorithm>
#include <cstring>

#include "base/fixed_text.h"
#include "fake_os/fake_os.h"

namespace vexa::test {

namespace {

// Any distinct non-null addresses do as looked-up functions.
int fakeEntry;

// Folds ASCII letters only; other bytes must match exactly. The parameter is a copy, so the
// caller's spelling is kept.
std::string lowerText(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

void FakeOs::setTypedValue(RegistryRoot root, const std::string& key, const std::string& name, uint32_t type,
                           const std::string& data) {
    // Indexing creates the key when it is absent, and openRegistryKeyForChange refuses a key that
    // has no entry here.
    auto& values = typedRegistry[registryPath(root, key)];
    TypedValue value{name, type, std::vector<uint8_t>(data.begin(), data.end())};
    // A name that differs only in case is replaced in place, so it keeps its enumeration index:
    // setting "PATH" over "Path" at index 1 leaves index 1, now spelled "PATH".
    for (auto& existing : values)
        if (lowerText(existing.name) == lowerText(name)) {
            existing = value;
            return;
        }
    values.push_back(value);
}

// The result points into the key's value list, so adding or deleting a value of that key can leave
// it dangling.
const FakeOs::TypedValue* FakeOs::typedValue(RegistryRoot root, const std::string& key,
                                             const std::string& name) const {
    auto k = typedRegistry.find(registryPath(root, key));
    if (k == typedRegistry.end()) return nullptr;
    for (const auto& value : k->second)
        if (lowerText(value.name) == lowerText(name)) return &value;
    return nullptr;
}

bool FakeOs::readRegistryValue(RegistryRoot root, const char* key, const char* value, bool view64, uint32_t& type,
                               void* data, uint32_t& size) {
    const std::string path = (view64 ? "64|" : "") + registryPath(root, key);
    type = 0;
    const bool typedKey = typedRegistry.count(path) != 0;
    if (!value) {
        size = 0;
        return typedKey || (!view64 && registry.count(path) != 0);
    }
    const TypedValue* found = nullptr;
    if (typedKey)
        for (const auto& candidate : typedRegistry.at(path))
            if (lowerText(candidate.name) == lowerText(value)) found = &candidate;
    TypedValue text;
    const char* rootName = root == RegistryRoot::ClassesRoot ? "HKCR" : root == RegistryRoot::CurrentUser ? "HKCU" : "HKLM";
    auto number = registryNumbers.find(std::string(rootName) + "\\" + key + "|" + value);
    if (!found && !view64 && number != registryNumbers.end()) {
        text.type = kRegDword;
        text.data.resize(sizeof number->second);
        std::memcpy(text.data.data(), &number->second, sizeof number->second);
        found = &text;
    }
    if (!found && !view64 && hasRegistryValue(root, key, value)) {
        std::string stored = registryText(root, key, value);
        text.data.assign(stored.begin(), stored.end());
        text.data.push_back(0);
        found = &text;
    }
    if (!found || found->data.size() > size) return false;
    type = found->type;
    size = static_cast<uint32_t>(found->data.size());
    std::memcpy(data, found->data.data(), found->data.size());
    return true;
}

void FakeOs::provideVersionLibrary() {
    libraries["version.dll"] = {{"GetFileVersionInfoA", &fakeEntry}, {"VerQueryValueA", &fakeEntry}};
}

void FakeOs::provideMsiLibrary(bool withConfigure) {
    // The assignment replaces the whole export table, so a later call with false takes
    // MsiConfigureProductA away again. removeProduct then reports Unavailable while version
    // queries can still work.
    libraries["msi.dll"] = {{"MsiGetProductInfoA", &fakeEntry}};
    if (withConfigure) libraries["msi.dll"]["MsiConfigureProductA"] = &fakeEntry;
}

// As the adapter does: VERSION.DLL is loaded for each reading.
bool FakeOs::fileVersion(const char* path, uint32_t& versionMS, uint32_t& versionLS) {
    // Library and exports are checked before the path, so a scripted version is not reported while
    // either export is missing. The outputs are untouched on failure.
    LibraryHandle library = loadLibrary("VERSION.DLL");
    if (!library || !libraryExports(library, "GetFileVersionInfoA") || !libraryExports(library, "VerQueryValueA"))
        return false;
    auto version = fileVersions.find(path);
    if (version == fileVersions.end()) return false;
    versionMS = version->second.first;
    versionLS = version->second.second;
    return true;
}

RegistryKeyHandle FakeOs::openRegistryKeyForChange(RegistryRoot root, const char* key) {
    std::string path = registryPath(root, key);
    // The refused key is joined to the root asked for, so one entry in unopenableKeys refuses that
    // key under whichever root is used.
    for (const auto& refused : unopenableKeys)
        if (registryPath(root, refused) == path) return nullptr;
    if (!typedRegistry.count(path)) return nullptr;
    ++typedKeyOpens;
    // The handle is a plain number that openTypedKeys_ maps back to the path; it must not be
    // dereferenced.
    uintptr_t handle = nextTypedKey_++;
    openTypedKeys_[handle] = path;
    return reinterpret_cast<RegistryKeyHandle>(handle);
}

bool FakeOs::enumerateRegistryValue(RegistryKeyHandle key, uint32_t index, char* name, size_t capacity, uint32_t& type,
                                    uint32_t& dataSize) {
    auto open = openTypedKeys_.find(reinterpret_cast<uintptr_t>(key));
    if (open == openTypedKeys_.end()) return false;
    const auto& values = typedRegistry[open->second];
    // The name needs room for its terminator: seven characters need a capacity of eight. A name
    // that does not fit gives the same false as the end of the list.
    if (index >= values.size() || values[index].name.size() >= capacity) return false;
    copyText(name, capacity, values[index].name.c_str());
    type = values[index].type;
    dataSize = static_cast<uint32_t>(values[index].data.size());
    return true;
}

// Deleting moves later values down one index: with A, B and C, deleting A makes B index 0, which
// matters to a caller that deletes while enumerating.
bool FakeOs::deleteValueOfKey(RegistryKeyHandle key, const char* name) {
    auto open = openTypedKeys_.find(reinterpret_cast<uintptr_t>(key));
    if (open == openTypedKeys_.end() || valueDeletionFails) return false;
    auto& values = typedRegistry[open->second];
    for (auto it = values.begin(); it != values.end(); ++it)
        if (lowerText(it->name) == lowerText(name)) {
            values.erase(it);
            return true;
        }
    return false;
}

bool FakeOs::setValueOfKey(RegistryKeyHandle key, const char* name, uint32_t type, const void* data, uint32_t size) {
    auto open = openTypedKeys_.find(reinterpret_cast<uintptr_t>(key));
    if (open == openTypedKeys_.end() || valueCreationFails) return false;
    // A new value goes to the end, as the real registry tends to list it.
    auto& values = typedRegistry[open->second];
    // Exactly size bytes are copied, so a string's terminator is stored only when the caller
    // counts it.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    values.push_back(TypedValue{name, type, std::vector<uint8_t>(bytes, bytes + size)});
    return true;
}

void FakeOs::closeRegistryKey(RegistryKeyHandle key) { openTypedKeys_.erase(reinterpret_cast<uintptr_t>(key)); }

bool FakeOs::queryRegistryValueSize(RegistryRoot root, const char* key, const char* value, uint32_t& size) {
    // The value name is lowered before the lookup, so registryValueSizes must hold it in lower
    // case: "Version" is sought as "version". The query is recorded even when nothing is found.
    std::string path = registryPath(root, key) + "\\" + lowerText(value);
    registrySizeQueries.push_back(path);
    auto found = registryValueSizes.find(path);
    if (found == registryValueSizes.end()) return false;
    size = found->second;
    return true;
}

bool FakeOs::createRegistryText(RegistryRoot root, const char* key, const char* value, const char* text) {
    // The refusal comes before the write, so a refused key gets no value.
    for (const auto& refused : unopenableKeys)
        if (registryPath(root, refused) == registryPath(root, key)) return false;
    setRegistry(root, key, value, text);
    return true;
}

FileHandle FakeOs::createNewFile(const char* path) {
    // An existing file is refused first, because createOrTruncate would otherwise destroy its
    // contents.
    if (fileExists(path)) return kNoFile;
    return createOrTruncate(path);
}

// A lock consists of a count, a path and an open reader under one handle, and unlockFile gives up
// all three together. A missing file yields null and changes nothing.
FileLockHandle FakeOs::lockFileAgainstChanges(const char* path) {
    if (!fileExists(path)) return nullptr;
    ++lockedFiles;
    uintptr_t handle = nextLock_++;
    lockedPaths_[handle] = path;
    lockReaders_[handle] = openFile(path, false);
    return reinterpret_cast<FileLockHandle>(handle);
}

void FakeOs::unlockFile(FileLockHandle lock) {
    uintptr_t handle = reinterpret_cast<uintptr_t>(lock);
    // Erasing reports whether the handle was live, so a null or repeated unlock neither lowers the
    // count nor closes a reader twice.
    if (!lockedPaths_.erase(handle)) return;
    --lockedFiles;
    closeFile(lockReaders_[handle]);
    lockReaders_.erase(handle);
}

// The lock keeps ownership of the returned reader: unlockFile closes it, so the caller must not.
FileHandle FakeOs::lockedFile(FileLockHandle lock) {
    auto reader = lockReaders_.find(reinterpret_cast<uintptr_t>(lock));
    return reader == lockReaders_.end() ? kNoFile : reader->second;
}

bool FakeOs::isLocked(const std::string& path) const {
    for (const auto& [handle, locked] : lockedPaths_)
        if (locked == path) return true;
    return false;
}

bool FakeOs::randomBytes(void* buffer, size_t count) {
    if (!randomWorks) return false;
    // Each successful call fills the buffer with one repeated byte, one higher than the call
    // before, so successive results differ yet are predictable. A failed call does not advance it.
    std::memset(buffer, ++randomFill, count);
    return true;
}

bool FakeOs::createPrivateFolder(const char* path, bool ownerOnly) {
    if (std::find(folders.begin(), folders.end(), path) != folders.end() || fileExists(path)) return false;
    folders.push_back(path);
    privateFolders[path] = ownerOnly;
    return true;
}

// As RemoveDirectory: only an empty folder goes.
bool FakeOs::removeFolder(const char* path) {
    auto folder = std::find(folders.begin(), folders.end(), path);
    if (folder == folders.end()) return false;
    // The trailing backslash keeps a sibling from counting as content: "C:\a\" is a prefix of
    // "C:\a\x.txt" but not of "C:\ab.txt".
    const std::string inside = std::string(path) + "\\";
    for (const auto& [name, bytes] : files)
        if (name.compare(0, inside.size(), inside) == 0) return false;
    folders.erase(folder);
    removedFolders.push_back(path);
    return true;
}

int32_t FakeOs::verifyFileSignature(FileLockHandle lock, const char* path) {
    // The signature is judged only under a live lock; otherwise this error is returned and the
    // path is not recorded in verifiedFiles.
    if (!lockedPaths_.count(reinterpret_cast<uintptr_t>(lock))) return static_cast<int32_t>(0x80070006);
    verifiedFiles.push_back(path);
    auto result = signatureResults.find(path);
    // A file with no scripted result gets a negative code, so a test has to script success
    // explicitly.
    return result == signatureResults.end() ? static_cast<int32_t>(0x800B0100) : result->second;
}

uint32_t FakeOs::fileWriteTimeLow(const char* path) {
    auto time = fileWriteTimes.find(path);
    return time == fileWriteTimes.end() ? 0 : time->second;
}

// As the adapter does: MSI.DLL is loaded at the first product call and kept.
LibraryHandle FakeOs::installerLibrary() {
    // The flag, not the handle, remembers the attempt, so a failed load is never repeated.
    // provideMsiLibrary therefore has to run before the first product call.
    if (!msiLoadTried_) {
        msiLoadTried_ = true;
        msiLibrary_ = loadLibrary("MSI.DLL");
    }
    return msiLibrary_;
}

bool FakeOs::installedProductSource(const char* productCode, char* buffer, uint32_t capacity) {
    if (capacity == 0) return false;
    buffer[0] = '\0';
    auto source = installedSources.find(productCode);
    if (!libraryExports(installerLibrary(), "MsiGetProductInfoA") || source == installedSources.end()) return false;
    copyText(buffer, capacity, source->second.c_str());
    return true;
}

bool FakeOs::installedProductVersion(const char* productCode, char* buffer, uint32_t capacity) {
    if (capacity == 0) return false;
    // Emptied before the remaining checks, so each later failure leaves a terminated empty string.
    buffer[0] = '\0';
    if (!libraryExports(installerLibrary(), "MsiGetProductInfoA")) return false;
    auto product = installedProducts.find(productCode);
    // The terminator needs a place too: "1.10.0" fits a capacity of 7 but not 6.
    if (product == installedProducts.end() || product->second.size() >= capacity) return false;
    copyText(buffer, capacity, product->second.c_str());
    return true;
}

ProductRemoval FakeOs::removeProduct(const char* productCode) {
    // A missing export returns before anything is recorded, whereas a scripted failure is still
    // listed in productsConfigured.
    if (!libraryExports(installerLibrary(), "MsiConfigureProductA")) return ProductRemoval::Unavailable;
    // Recorded with the install level and state that the removal asks for.
    productsConfigured.push_back(std::string(productCode) + " 0 2");
    if (removalFails) return ProductRemoval::Failed;
    installedProducts.erase(productCode);
    return ProductRemoval::Removed;
}

}  // namespace vexa::test
