#include "build_plan.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <set>

#include "pack_error.h"
#include "format/scramble.h"
#include "payload/side_configuration.h"

namespace vexapack {

namespace {

struct RuntimeKeys {
    const char* file;
    const char* url;
    const char* size;
    const char* sideKey;   // the side configuration file's key: a program name or a URL
    StreamKind kind;
};

const RuntimeKeys kRuntimeKeys[kRuntimeSlotCount] = {
    {"Runtime9XFile", "Runtime9XUrl", "RuntimeSize9X", "Runtime9X", StreamKind::Runtime9X},
    {"RuntimeNTFile", "RuntimeNTUrl", "RuntimeSizeNT", "RuntimeNT", StreamKind::RuntimeNT},
    {"RuntimeDotNetFile", "RuntimeDotNetUrl", "RuntimeSizeDotNet", "RuntimeDotNet", StreamKind::RuntimeDotNet},
    {"RuntimeDotNetUpdateFile", "RuntimeDotNetUpdateUrl", "RuntimeSizeDotNetUpdate", "RuntimeDotNetUpdate",
     StreamKind::RuntimeDotNetUpdate},
};

// Keys of the side configuration file that a payload has no field for.
const char* const kSideOnlyKeys[] = {"Remove Previous", "InstMsi CmdLine", "VexaInitProgressText"};

const char* const kKnownKeys[] = {
    "ProductName", "ProductCode", "ProductVersion", "PackageFile", "PackageFileName", "PackageLocation",
    "ProductFile", "TransformMSI", "CmdLine", "DelayReboot", "ExpectedFileSize", "Password", "RuntimeVersion",
    "RuntimeUpdateVersion", "CharFont", "CharSet", "CharSize", "VexaInitLangAlwaysPrompt", "VexaInitPrefix",
    "VexaInitSuffix", "VexaInitLangPrompt", "VexaInitLangDefault", "AdminError", "ExistError", "SpaceError",
    "CRCError", "Reboot", "Internet", "MinVerMessage", "Remove Previous", "InstMsi CmdLine", "VexaInitProgressText"};

// "Language7", "TransformFile7", "LanguageFile7": a numbered key.
bool isNumberedKey(const std::string& key) {
    for (const char* stem : {"language", "transformfile", "languagefile"}) {
        std::string lower = lowerCase(key), prefix = stem;
        if (lower.size() > prefix.size() && lower.compare(0, prefix.size(), prefix) == 0 &&
            lower.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
            return true;
    }
    return false;
}

bool isKnownKey(const std::string& key) {
    const std::string lower = lowerCase(key);
    for (const char* known : kKnownKeys)
        if (lower == lowerCase(known)) return true;
    for (const RuntimeKeys& runtime : kRuntimeKeys)
        for (const char* known : {runtime.file, runtime.url, runtime.size, runtime.sideKey})
            if (lower == lowerCase(known)) return true;
    return isNumberedKey(key);
}

bool startsWithHttp(const std::string& text) { return lowerCase(text.substr(0, 7)) == "http://"; }

int64_t integerValue(const IniSection& ini, const std::string& key, int64_t fallback, int64_t low, int64_t high) {
    auto text = ini.value(key);
    if (!text || text->empty()) return fallback;
    const char* begin = text->c_str();
    char* end = nullptr;
    long long value = std::strtoll(begin, &end, 10);
    if (end == begin || *end != '\0' || value < low || value > high)
        throw PackError(key + ": \"" + *text + "\" is not a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
    return value;
}

// "major[.minor[.build[.revision]]]", each 0 to 65535.
bool isVersionText(const std::string& text) {
    size_t parts = 0, begin = 0;
    while (true) {
        size_t dot = text.find('.', begin);
        std::string part = text.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(part) > 65535 || ++parts > 4)
            return false;
        if (dot == std::string::npos) return true;
        begin = dot + 1;
    }
}

vexa::RequiredVersion requiredVersion(const IniSection& ini) {
    std::string key = "RuntimeUpdateVersion";
    std::string text = ini.text(key);
    if (text.empty()) {
        key = "RuntimeVersion";
        text = ini.text(key);
    }
    if (text.empty()) return {};
    if (!isVersionText(text))
        throw PackError(key + ": \"" + text + "\" is not a version of one to four numbers from 0 to 65535 "
                        "separated by dots");
    return vexa::ParseRequiredVersion(text.c_str());
}

class PlanReader {
public:
    PlanReader(const IniSection& ini, const std::filesystem::path& base) : ini_(ini), base_(base) {}

    BuildPlan read() {
        if (!ini_.found()) throw PackError(std::string("no section [") + kAuthoringSection + "]");
        readProduct();
        readDialog();
        readMessages();
        readRuntimes();
        readPackage();
        readPassword();
        readLanguages();
        warnAboutKeys();
        return std::move(plan_);
    }

private:
    BlockContents& block() { return plan_.block; }

    std::filesystem::path existingFile(const std::string& key, const std::string& value) {
        std::filesystem::path path = base_ / value;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            throw PackError(key + ": " + path.string() + ": no such file");
        return path;
    }

    void addStream(StreamKind kind, int number, const std::string& key, const std::string& value) {
        StreamFile stream;
        stream.kind = kind;
        stream.transformNumber = number;
        stream.path = existingFile(key, value);
        stream.contentSize = std::filesystem::file_size(stream.path);
        if (stream.contentSize > uint64_t{std::numeric_limits<int32_t>::max()} - vexa::kStreamTrailerSize)
            throw PackError(key + ": " + stream.path.string() +
                            ": too large; the launcher reads sizes as 32-bit signed numbers");
        plan_.streams.push_back(stream);
    }

    int32_t streamSize(StreamKind kind) const {
        for (const StreamFile& stream : plan_.streams)
            if (stream.kind == kind) return static_cast<int32_t>(stream.contentSize + vexa::kStreamTrailerSize);
        return 0;
    }

    void readProduct() {
        block().ProductName = ini_.text("ProductName");
        block().ProductCode = ini_.text("ProductCode");
        block().ProductVersion = ini_.text("ProductVersion");
        if (block().ProductCode.empty()) throw PackError("ProductCode: missing; the launcher needs the product code");
        if (block().ProductVersion.empty())
            throw PackError("ProductVersion: missing; the launcher needs the product version");
        if (!isBracedGuid(block().ProductCode))
            throw PackError("ProductCode: \"" + block().ProductCode +
                            "\" is not a GUID in braces ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
        block().TransformMSI = ini_.text("TransformMSI");
        block().DelayReboot = static_cast<uint8_t>(integerValue(ini_, "DelayReboot", 0, 0, 255));
        int64_t expected = integerValue(ini_, "ExpectedFileSize", 1, 0, 1);
        plan_.expectedSizeIsFinalSize = expected == 1;
        vexa::RequiredVersion version = requiredVersion(ini_);
        block().requiredVersionMS = version.ms;
        block().requiredVersionLS = version.ls;
    }

    static bool isBracedGuid(const std::string& text) {
        static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
        if (text.size() != sizeof kShape - 1) return false;
        for (size_t i = 0; i < text.size(); ++i)
            if (kShape[i] == 'X' ? !std::isxdigit(static_cast<unsigned char>(text[i])) : text[i] != kShape[i])
                return false;
        return true;
    }

    void readDialog() {
        block().CharFont = ini_.text("CharFont", "MS Sans Serif");
        block().CharSet = static_cast<uint8_t>(integerValue(ini_, "CharSet", 0, 0, 255));
        block().CharSize = static_cast<uint8_t>(integerValue(ini_, "CharSize", 8, 1, 127));
        if (integerValue(ini_, "VexaInitLangAlwaysPrompt", 0, std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max()) != 0)
            block().CharSize |= vexa::kAlwaysAskLanguageBit;
        block().initCaption =
            ini_.text("VexaInitPrefix", "Initializing ") + "Vexa Installation" + ini_.text("VexaInitSuffix", " Wizard...");
    }

    void readMessages() {
        for (int i = 0; i < vexa::kMessagePartCount; ++i) block().messages[i] = ini_.text(kMessageKeys[i]);
        checkExistErrorFormat(block().messages[2]);
    }

    // The launcher fills ExistError's places with five texts; anything but
    // "%s" (and "%%") there would read arguments that do not exist.
    static void checkExistErrorFormat(const std::string& text) {
        int places = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') continue;
            char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (next == 's') ++places;
            else if (next != '%')
                throw PackError("ExistError: only %s places (and %% for a percent sign) may stand in the text");
            ++i;
        }
        if (places > 5) throw PackError("ExistError: at most five %s places are filled");
    }

    void readRuntimes() {
        bool installerRuntime = false, dotNetRuntime = false;
        for (int slot = 0; slot < kRuntimeSlotCount; ++slot) {
            const RuntimeKeys& keys = kRuntimeKeys[slot];
            std::string file = ini_.text(keys.file), url = ini_.text(keys.url), side = ini_.text(keys.sideKey);
            if (file.empty() && url.empty() && !side.empty()) (startsWithHttp(side) ? url : file) = side;
            if (!file.empty() && !url.empty())
                throw PackError(std::string(keys.file) + ", " + keys.url + ": give the runtime as a file or as a URL, "
                                "not both");
            if (file.empty() && url.empty()) continue;
            (slot <= kSlotNT ? installerRuntime : dotNetRuntime) = true;
            if (!file.empty()) addStream(keys.kind, 0, keys.file, file);
            if (!url.empty()) readRuntimeUrl(slot, url);
        }
        if (installerRuntime && dotNetRuntime)
            throw PackError("Runtime9X/RuntimeNT and RuntimeDotNet/RuntimeDotNetUpdate: a setup ensures either Windows "
                            "Installer or the .NET Framework, not both");
        // Streams stand in payload order: the 9x (or .NET Framework) runtime first.
        if (dotNetRuntime) {
            block().streamSizeNT = -streamSize(StreamKind::RuntimeDotNet);
            block().streamSize9X = streamSize(StreamKind::RuntimeDotNetUpdate);
        } else {
            block().streamSizeNT = streamSize(StreamKind::RuntimeNT);
            block().streamSize9X = streamSize(StreamKind::Runtime9X);
        }
    }

    void readRuntimeUrl(int slot, const std::string& url) {
        const RuntimeKeys& keys = kRuntimeKeys[slot];
        if (!startsWithHttp(url))
            throw PackError(std::string(keys.url) + ": \"" + url + "\" is not an http:// URL");
        block().runtimeUrl[slot] = url;
        block().downloadSize[slot] =
            static_cast<int32_t>(integerValue(ini_, keys.size, 0, 0, std::numeric_limits<int32_t>::max()));
        if (block().downloadSize[slot] <= 0)
            throw PackError(std::string(keys.size) + ": a downloaded runtime needs its size in bytes");
    }

    void readPackage() {
        std::string file = ini_.text("PackageFile"), location = ini_.text("PackageLocation");
        std::string side = ini_.text("ProductFile");
        if (file.empty() && location.empty() && !side.empty()) (startsWithHttp(side) ? location : file) = side;
        if (!file.empty() && !location.empty())
            throw PackError("PackageFile, PackageLocation: pack the package or name its location, not both");
        if (file.empty() && location.empty())
            throw PackError("PackageFile: missing; name the package to pack (or its location in PackageLocation)");
        block().packageLocation = location;
        std::string name = ini_.text("PackageFileName");
        if (!file.empty()) {
            addStream(StreamKind::Package, 0, "PackageFile", file);
            if (name.empty()) name = std::filesystem::path(file).filename().string();
        }
        block().packageFileName = name;
        block().streamSizePackage = streamSize(StreamKind::Package);
        if (!file.empty() || !name.empty()) checkPackageFileName(name);
    }

    // The launcher puts the package into its own folder under this name and
    // replaces the last three characters by MSI or MST.
    static void checkPackageFileName(const std::string& name) {
        bool plain = name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
        size_t n = name.size();
        bool extension = n >= 5 && name[n - 4] == '.';
        for (size_t i = n - std::min<size_t>(n, 3); extension && i < n; ++i)
            extension = std::isalpha(static_cast<unsigned char>(name[i])) != 0;
        if (!plain || !extension)
            throw PackError("PackageFileName: \"" + name + "\" must be a plain file name ending in a dot and three "
                            "letters (the launcher replaces them by MSI or MST)");
    }

    void readPassword() {
        std::string password = ini_.text("Password");
        if (password.empty()) return;
        if (password.size() > kMaxStoredText)
            throw PackError("Password: " + std::to_string(password.size()) + " bytes, at most " +
                            std::to_string(kMaxStoredText) + " fit");
        int32_t state = vexa::kScrambleSeed;
        vexa::ScramblePassword(state, password.data(), static_cast<int32_t>(password.size()));
        block().storedPassword = password;
        plan_.scrambleStateAfterPassword = state;
        for (StreamFile& stream : plan_.streams)
            stream.scrambled = stream.kind == StreamKind::Package;
    }

    void readLanguages() {
        block().languagePrompt = ini_.text("VexaInitLangPrompt");
        block().firstLanguage = ini_.text("VexaInitLangDefault");
        for (int n = 1;; ++n) {
            std::string entry = ini_.text("Language" + std::to_string(n));
            if (entry.empty()) break;
            std::string key = "TransformFile" + std::to_string(n);
            std::string transform = ini_.text(key);
            if (transform.empty()) transform = ini_.text("LanguageFile" + std::to_string(n));
            if (transform.empty()) throw PackError(key + ": missing; Language" + std::to_string(n) + " needs its transform");
            block().furtherLanguages.push_back(entry);
            addStream(StreamKind::Transform, n, key, transform);
            plan_.streams.back().scrambled = !block().storedPassword.empty();
        }
        std::string stray = "TransformFile" + std::to_string(block().furtherLanguages.size() + 1);
        if (!ini_.text(stray).empty())
            throw PackError(stray + ": there is no Language" + std::to_string(block().furtherLanguages.size() + 1));
    }

    void warnAboutKeys() {
        for (const std::string& key : ini_.keys())
            if (!isKnownKey(key)) plan_.warnings.push_back(key + ": not a key of vexapack; ignored");
        for (const char* key : kSideOnlyKeys)
            if (ini_.value(key))
                plan_.warnings.push_back(std::string(key) + ": the side configuration file's key has no place in a "
                                         "payload and is ignored");
    }

    const IniSection& ini_;
    std::filesystem::path base_;
    BuildPlan plan_;
};

}  // namespace

BuildPlan planFromSection(const IniSection& section, const std::filesystem::path& baseFolder) {
    return PlanReader(section, baseFolder).read();
}

BuildPlan readBuildPlan(const std::filesystem::path& iniFile) {
    IniSection section = IniSection::read(iniFile, kAuthoringSection);
    if (!section.found()) throw PackError(iniFile.string() + ": no section [" + kAuthoringSection + "]");
    return planFromSection(section, iniFile.parent_path());
}

std::string streamKindName(StreamKind kind, int transformNumber) {
    switch (kind) {
        case StreamKind::Runtime9X: return "runtime 9x";
        case StreamKind::RuntimeNT: return "runtime NT";
        case StreamKind::RuntimeDotNet: return ".NET Framework";
        case StreamKind::RuntimeDotNetUpdate: return ".NET update";
        case StreamKind::Package: return "package";
        case StreamKind::Transform: return "transform " + std::to_string(transformNumber);
    }
    return "stream";
}

std::string streamFileName(StreamKind kind, int transformNumber, bool packageIsTransform) {
    switch (kind) {
        case StreamKind::Runtime9X: return "runtime-9x.exe";
        case StreamKind::RuntimeNT: return "runtime-nt.exe";
        case StreamKind::RuntimeDotNet: return "runtime-dotnet.exe";
        case StreamKind::RuntimeDotNetUpdate: return "runtime-dotnet-update.exe";
        case StreamKind::Package: return packageIsTransform ? "package.mst" : "package.msi";
        case StreamKind::Transform: return "transform-" + std::to_string(transformNumber) + ".mst";
    }
    return "stream.bin";
}

}  // namespace vexapack
