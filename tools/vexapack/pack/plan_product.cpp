// PlanReader's product and package keys: what a packed .msi says of itself,
// the product's code, version and name, the package stream and the name the
// launcher places it under.

#include <cctype>
#include <string>

#include "pack/file_kinds.h"
#include "pack/plan_reader.h"
#include "format/number_text.h"
#include "format/package_name.h"
#include "pack_error.h"
#include "text/utf8_path.h"

namespace vexapack {

using vexa::Setting;

namespace {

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

// Windows Installer keeps a product version as major.minor.build in one
// word (8, 8 and 16 bits) and ignores a fourth field. Missing fields count
// as 0. Returns the number of fields, 0 when the text is no such version.
size_t productVersionFields(const std::string& text) {
    static constexpr long kLimits[] = {255, 255, 65535, 65535};
    size_t fields = 0, begin = 0;
    while (true) {
        size_t dot = text.find('.', begin);
        std::string part = text.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        if (fields == 4 || part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(part) > kLimits[fields])
            return 0;
        ++fields;
        if (dot == std::string::npos) return fields;
        begin = dot + 1;
    }
}

vexa::RequiredVersion requiredVersion(const IniSection& ini) {
    std::string key = keyName(Setting::RuntimeUpdateVersion);
    std::string text = ini.text(key);
    if (text.empty()) {
        key = keyName(Setting::RuntimeVersion);
        text = ini.text(key);
    }
    if (text.empty()) return {};
    if (!isVersionText(text))
        throw PackError(key + ": \"" + text + "\" is not a version of one to four numbers from 0 to 65535 "
                        "separated by dots");
    return vexa::parseRequiredVersion(text.c_str());
}

bool isBracedGuid(const std::string& text) {
    static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != sizeof kShape - 1) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (kShape[i] == 'X' ? !std::isxdigit(static_cast<unsigned char>(text[i])) : text[i] != kShape[i])
            return false;
    return true;
}

// The launcher's own rule, on the bytes it reads (stored, in the setup's code
// page): what vexapack builds, the launcher places. name is the INI's text.
void checkPackageFileName(const std::string& name, const std::string& stored, bool packed, int codePage) {
    const std::string key = keyName(Setting::PackageFileName);
    switch (vexa::packageNameFault(stored.c_str(), packed, CodePageLeadBytes(codePage))) {
    case vexa::PackageNameFault::None:
        return;
    case vexa::PackageNameFault::Missing:
        throw PackError(key + ": missing; the launcher needs a name to place the package under");
    case vexa::PackageNameFault::NotPlain:
        throw PackError(key + ": \"" + name + "\" must be a plain file name: no \\, / or :, no \"..\", no control "
                        "character (the launcher places it in a folder of its own)");
    case vexa::PackageNameFault::NoExtension:
        throw PackError(key + ": \"" + name + "\" must be a plain file name ending in a dot and three letters "
                        "(the launcher replaces them by MSI or MST)");
    case vexa::PackageNameFault::Device:
        throw PackError(key + ": \"" + name + "\" names a device (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM or LPT "
                        "with a digit), whatever follows its first dot; Windows cannot place a file under it");
    }
}

}  // namespace

// The package to pack, as the INI file names it (PackageFile, or
// ProductFile when it names no URL); empty with PackageLocation.
std::string PlanReader::packageFileValue() const {
    std::string file = text(Setting::PackageFile), side = text(Setting::ProductFile);
    // A side file's package URL is recognised by its http:// alone: the
    // launcher would look for an https:// one as a file beside itself.
    if (startsWithHttps(side))
        throw PackError(keyName(Setting::ProductFile) + ": \"" + side + "\" is an https:// URL, which the launcher "
                        "takes for a file name here; name it in " + keyName(Setting::PackageLocation) +
                        " (msiexec gets it as it stands) or use an http:// URL");
    if (file.empty() && text(Setting::PackageLocation).empty() && !startsWithHttp(side)) file = side;
    return file;
}

// A packed .msi says what the setup repeats of it; a transform (with
// TransformMSI) or a package left outside (PackageLocation) says nothing.
void PlanReader::readPackedDatabase() {
    const std::string file = packageFileValue();
    if (file.empty() || !text(Setting::TransformMSI).empty()) return;
    const std::string key = keyName(text(Setting::PackageFile).empty() ? Setting::ProductFile : Setting::PackageFile);
    const std::filesystem::path path = existingFile(key, file);
    expectKind(FileKind::InstallerDatabase, key, file, path);
    package_ = readPackageProperties(path, key, file);
    packageShown_ = file;
}

// The INI value, else the package's; an INI value that contradicts the
// package is an error naming both.
std::string PlanReader::productText(Setting setting, const std::string& fromPackage, bool mustAgree) const {
    std::string value = text(setting);
    if (!package_ || fromPackage.empty()) return value;
    // A text too long to store is refused for its length, as without a package.
    const int32_t limit = vexa::keyOf(setting).high;
    if (mustAgree && value.size() > static_cast<size_t>(limit))
        throw PackError(keyName(setting) + ": " + std::to_string(value.size()) + " bytes, at most " +
                        std::to_string(limit) + " fit");
    if (value.empty()) return fromPackage;
    if (mustAgree && lowerCase(value) != lowerCase(fromPackage))
        throw PackError(keyName(setting) + ": \"" + value + "\" differs from the package's \"" + fromPackage +
                        "\" (" + packageShown_ + ")");
    return value;
}

void PlanReader::checkProductVersion(const std::string& version) {
    const size_t fields = productVersionFields(version);
    if (fields == 0)
        throw PackError(keyName(Setting::ProductVersion) + ": \"" + version + "\" is not a Windows Installer "
                        "product version: major.minor.build, major and minor at most 255, build at most 65535");
    if (fields == 4)
        plan_.warnings.push_back(keyName(Setting::ProductVersion) + ": \"" + version + "\": Windows Installer "
                                 "ignores the fourth field when it compares versions");
}

// The version resource names the product as the payload does: a name or
// version the INI leaves out is the package's.
void PlanReader::readIdentity() {
    const PackageProperties fromPackage = package_.value_or(PackageProperties{});
    plan_.identity = readStubIdentity(ini_, base_, {fromPackage.productName, fromPackage.productVersion});
}

void PlanReader::readProduct() {
    const PackageProperties fromPackage = package_.value_or(PackageProperties{});
    const std::string name = productText(Setting::ProductName, fromPackage.productName, false);
    productName_ = shown(text(Setting::ProductName).empty() && package_
                             ? keyName(Setting::ProductName) + " (the package's, " + packageShown_ + ")"
                             : keyName(Setting::ProductName),
                         name);
    const std::string code = productText(Setting::ProductCode, fromPackage.productCode, true);
    const std::string version = productText(Setting::ProductVersion, fromPackage.productVersion, true);
    block().text(vexa::BlockField::ProductCode, code);
    block().text(vexa::BlockField::ProductVersion, version);
    if (code.empty())
        throw PackError(keyName(Setting::ProductCode) + ": missing; the launcher needs the product code");
    if (version.empty())
        throw PackError(keyName(Setting::ProductVersion) + ": missing; the launcher needs the product version");
    if (!isBracedGuid(code))
        throw PackError(keyName(Setting::ProductCode) + ": \"" + code +
                        "\" is not a GUID in braces ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
    if (version.size() <= static_cast<size_t>(vexa::keyOf(Setting::ProductVersion).high))
        checkProductVersion(version);
    transformMsi_ = shown(Setting::TransformMSI);
    block().text(vexa::BlockField::TransformMSI, transformMsi_);
    record().delayReboot = static_cast<uint8_t>(number(Setting::DelayReboot));
    plan_.expectedSizeIsFinalSize = number(Setting::ExpectedFileSize) == 1;
    vexa::RequiredVersion required = requiredVersion(ini_);
    record().requiredVersionMS = required.ms;
    record().requiredVersionLS = required.ls;
}

void PlanReader::readPackage() {
    std::string file = text(Setting::PackageFile), location = text(Setting::PackageLocation);
    std::string side = text(Setting::ProductFile);
    if (file.empty() && location.empty() && !side.empty()) (startsWithHttp(side) ? location : file) = side;
    if (!file.empty() && !location.empty())
        throw PackError(keyName(Setting::PackageFile) + ", " + keyName(Setting::PackageLocation) +
                        ": pack the package or name its location, not both");
    if (file.empty() && location.empty())
        throw PackError(keyName(Setting::PackageFile) + ": missing; name the package to pack (or its location in " +
                        keyName(Setting::PackageLocation) + ")");
    block().text(vexa::BlockField::PackageLocation, shown(keyName(Setting::PackageLocation), location));
    std::string name = text(Setting::PackageFileName);
    if (!file.empty()) {
        const std::string key = keyName(text(Setting::PackageFile).empty() ? Setting::ProductFile : Setting::PackageFile);
        addStream(StreamId::package(), key, file);
        const bool transform = !transformMsi_.empty();
        expectKind(transform ? FileKind::Transform : FileKind::InstallerDatabase, key, file, plan_.streams.back().path);
        if (name.empty()) name = utf8Of(pathFromUtf8(file).filename());
    }
    const std::string stored = shown(keyName(Setting::PackageFileName), name);
    block().text(vexa::BlockField::PackageFileName, stored);
    record().streamSizePackage = streamSize(StreamId::package());
    checkPackageFileName(name, stored, !file.empty(), codePage_);
}

}  // namespace vexapack
