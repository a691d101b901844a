#include "pack/options_record.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "format/setting_keys.h"
#include "format/sha256.h"
#include "pack_error.h"
#include "text/ini_file.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

using vexa::RuntimeKind;

std::string hexOf(const uint8_t (&digest)[vexa::kSha256Size]) {
    char hex[2 * vexa::kSha256Size + 1];
    vexa::sha256Hex(digest, hex);
    return hex;
}

bool sha256OfFile(const std::filesystem::path& path, uint8_t (&digest)[vexa::kSha256Size]) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    vexa::Sha256 sha;
    std::vector<char> block(1 << 20);
    while (file) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        sha.add(block.data(), static_cast<size_t>(file.gcount()));
    }
    if (file.bad()) return false;
    sha.finish(digest);
    return true;
}

}  // namespace

uint64_t pinOfCopy(const std::filesystem::path& folder, const std::string& urlKey, const std::string& url,
                   uint8_t (&digest)[vexa::kSha256Size]) {
    const std::string name = urlFileName(url);
    if (name.empty() || name == "." || name == "..")
        throw PackError(urlKey + ": \"" + url + "\" ends in no file name that --pin-from could find");
    const std::filesystem::path copy = folder / pathFromUtf8(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(copy, error))
        throw PackError(urlKey + ": --pin-from: " + utf8Of(copy) + ": no such file");
    if (!sha256OfFile(copy, digest)) throw PackError(urlKey + ": --pin-from: " + utf8Of(copy) + ": cannot be read");
    const uint64_t size = std::filesystem::file_size(copy, error);
    return error ? UINT64_MAX : size;
}

namespace {

// The copy of a downloaded runtime in the --pin-from folder, and its digest.
void pinFromCopy(const IniSection& ini, RuntimeKind kind, const std::string& url, const std::filesystem::path& folder,
                 uint8_t (&digest)[vexa::kSha256Size], std::vector<std::string>& warnings) {
    const vexa::RuntimeSettings keys = vexa::runtimeSettingsOf(kind);
    const std::string urlKey = ini.value(vexa::nameOf(keys.url)) ? vexa::nameOf(keys.url) : vexa::nameOf(keys.sideProgram);
    const uint64_t size = pinOfCopy(folder, urlKey, url, digest);
    const std::filesystem::path copy = folder / pathFromUtf8(urlFileName(url));
    const std::string sizeText = ini.text(vexa::nameOf(keys.size));
    if (size != UINT64_MAX && std::strtoull(sizeText.c_str(), nullptr, 10) != size)
        warnings.push_back(std::string(vexa::nameOf(keys.size)) + ": " + sizeText + " bytes, but the copy " +
                           utf8Of(copy) + " has " + std::to_string(size));
}

}  // namespace

std::string urlFileName(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void readRuntimePins(const IniSection& ini, const std::string (&urls)[vexa::kRuntimeKindCount],
                     const std::filesystem::path& pinFrom, vexa::PayloadOptions& options,
                     std::vector<std::string>& warnings, bool prerequisitesDownloaded) {
    std::error_code error;
    if (!pinFrom.empty() && !std::filesystem::is_directory(pinFrom, error))
        throw PackError("--pin-from: " + utf8Of(pinFrom) + ": no such folder");
    bool anyDownload = false;
    for (RuntimeKind kind : vexa::kRuntimeKinds) {
        const vexa::RuntimeSettings keys = vexa::runtimeSettingsOf(kind);
        const std::string key = vexa::nameOf(keys.sha256);
        const std::string& url = urls[static_cast<int>(kind)];
        const std::string given = ini.text(key);
        uint8_t pin[vexa::kSha256Size] = {};
        if (!given.empty() && !vexa::parseSha256Hex(given.c_str(), pin))
            throw PackError(key + ": \"" + given + "\" is not a SHA-256: 64 hex digits");
        if (!given.empty() && url.empty())
            throw PackError(key + ": a pin checks a downloaded runtime, and " + vexa::nameOf(keys.url) +
                            " is not given");
        if (url.empty()) continue;
        anyDownload = true;
        if (!pinFrom.empty()) {
            uint8_t computed[vexa::kSha256Size];
            pinFromCopy(ini, kind, url, pinFrom, computed, warnings);
            if (!given.empty() && std::memcmp(pin, computed, sizeof pin) != 0)
                throw PackError(key + ": " + hexOf(pin) + " differs from the SHA-256 of --pin-from's copy of " +
                                urlFileName(url) + ", " + hexOf(computed));
            std::memcpy(pin, computed, sizeof pin);
        } else if (given.empty()) {
            continue;
        }
        std::memcpy(options.pins[static_cast<int>(kind)], pin, sizeof pin);
        options.pinned = static_cast<uint8_t>(options.pinned | 1 << static_cast<int>(kind));
    }
    if (!pinFrom.empty() && !anyDownload && !prerequisitesDownloaded)
        warnings.push_back("--pin-from: the setup downloads no runtime; nothing is pinned");
}

std::vector<uint8_t> optionsRecord(const vexa::PayloadOptions& options) {
    if (options.flags == 0 && options.pinned == 0 && options.logFolder[0] == '\0' && options.textsLength == 0) return {};
    uint8_t record[vexa::kMaxPayloadOptionsSize];
    const uint32_t size = vexa::writePayloadOptions(options, record);
    return {record, record + size};
}

}  // namespace vexapack
