/*
 * Turns the settings section of an INI file into a BuildPlan: the texts and numbers of the
 * launcher's block, the list of files to pack, the options record and the warnings. readBuildPlan
 * loads the section and hands it to planFromSection, where a PlanReader fills the plan in one
 * fixed sequence of steps that build on each other. Checks throw PackError with a message that
 * starts with the key at fault. readBuildPlan relies on that wording, because lineOf searches the
 * message for a key and so finds the INI line for the IniError or diagnostic. The two naming
 * functions at the end only turn a stream's identity into a label or a file name.
 */
#include "build_plan.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <optional>

#include "code_page.h"
#include "file_kinds.h"
#include "msi_properties.h"
#include "options_record.h"
#include "pack_error.h"
#include "utf8_path.h"
#include "format/scramble.h"
#include "format/number_text.h"
#include "format/setting_keys.h"

namespace vexapack {

namespace {

using vexa::RuntimeKind;
using vexa::Setting;

std::string keyName(Setting setting) { return vexa::nameOf(setting); }
// Joins without a separator or padding: Setting::Language and 2 give "Language2". Keys with
// leading zeros are therefore never looked up, and warnAboutNumberedKeys reports them.
std::string numbered(Setting setting, size_t number) { return keyName(setting) + std::to_string(number); }

bool isKnownKey(const std::string& key) { return vexa::findKey(key.c_str()) != nullptr; }

// Edits (insert, delete, replace, swap two neighbours) that turn a into b,
// without case.
size_t editDistance(const std::string& a, const std::string& b) {
    const std::string x = lowerCase(a), y = lowerCase(b);
    // d[i][j] is the distance between the first i characters of x and the first j of y. The extra
    // row and column stand for the empty prefix, which costs one edit per character.
    std::vector<std::vector<size_t>> d(x.size() + 1, std::vector<size_t>(y.size() + 1));
    for (size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= x.size(); ++i)
        for (size_t j = 1; j <= y.size(); ++j) {
            // The cheapest of a deletion, an insertion, and a replacement that is free when the
            // characters match. The test below adds the swap: "Langauge" against "Language" costs
            // 1 by it, where two replacements would cost 2. It looks two rows back, so i and j
            // must both exceed 1.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] != y[j - 1])});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[x.size()][y.size()];
}

// " (did you mean ProductName?)" for the nearest key within a few edits.
std::string didYouMean(const std::string& key) {
    // Length of the run of digits at the end. For a key of digits alone find_last_not_of gives
    // npos, which wraps to 0 when 1 is added, so digits equals the whole size and the next line
    // falls back to "1".
    const size_t digits = key.size() - (key.find_last_not_of("0123456789") + 1);
    // The number typed is put on every numbered candidate, so it costs no edits: "Langauge2" is
    // compared with "Language2", not with "Language1".
    const std::string number = digits > 0 && digits < key.size() ? key.substr(key.size() - digits) : "1";
    std::string best;
    // One more than the largest distance considered: only a candidate at 3 edits or fewer can
    // replace it. On a tie the earlier key of the table stays, since the comparison is strict.
    size_t bestDistance = 4;
    for (const vexa::KeyInfo& info : vexa::kSettingKeys) {
        const std::string candidate = std::string(info.name) + (info.numbered ? number : "");
        const size_t distance = editDistance(key, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // At most one edit per three characters of the key, so that short keys do not attract
    // unrelated names: distance 1 needs 3 characters, distance 3 needs 9.
    return !best.empty() && bestDistance * 3 <= key.size() ? " (did you mean " + best + "?)" : "";
}

// substr(0, 7) simply yields less for a shorter text, which then compares unequal, so an empty
// value is no URL.
bool startsWithHttp(const std::string& text) { return lowerCase(text.substr(0, 7)) == "http://"; }

// Why the launcher could not fetch url, or "": its download client reads an
// http:// URL of at most 255 characters, whose host part (up to the first
// '/', past its last '@') names a host and may end in ':' and a port.
std::string urlProblem(const std::string& url) {
    constexpr size_t kLauncherUrlLimit = 255;
    if (!startsWithHttp(url)) return "is not an http:// URL";
    if (url.size() > kLauncherUrlLimit)
        return "is " + std::to_string(url.size()) + " characters long; the launcher reads at most " +
               std::to_string(kLauncherUrlLimit);
    // Without a '/' after the scheme the count becomes huge and substr takes the rest of the text,
    // so a URL without a path works too.
    std::string host = url.substr(7, url.find('/', 7) - 7);
    // Drops the user part: "u@srv:8080" becomes "srv:8080". Without an '@', rfind gives npos, npos
    // + 1 is 0, and nothing is erased.
    host.erase(0, host.rfind('@') + 1);
    const size_t colon = host.find(':');
    if (colon == 0 || host.empty()) return "names no host";
    if (colon == std::string::npos) return "";
    const std::string port = host.substr(colon + 1);
    // The limit of five digits comes before the conversion, so std::stol below can neither
    // overflow nor meet a sign or a letter.
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    // A colon with nothing after it is accepted as naming no port.
    if (port.empty() || (digits && std::stol(port) >= 1 && std::stol(port) <= 65535)) return "";
    return "names the port \"" + port + "\"; a port is a number from 1 to 65535";
}

// A Number or Flag key: its default when missing or empty, else a whole
// number in the key's range.
int64_t integerValue(const IniSection& ini, Setting setting) {
    const vexa::KeyInfo& info = vexa::keyOf(setting);
    const std::string key = info.name;
    const int64_t low = info.low, high = info.high;
    // A key that is present but empty counts as missing, so "Key=" selects the default instead of
    // failing as a number.
    auto text = ini.value(key);
    if (!text || text->empty()) return info.numberDefault;
    const char* begin = text->c_str();
    char* end = nullptr;
    // end shows where the number stopped: for "12abc" it points at 'a', so the text is refused. A
    // number too large for long long comes back as the largest value of that type and is left to
    // the range test.
    long long value = std::strtoll(begin, &end, 10);
    if (end == begin || *end != '\0' || value < low || value > high) {
        if (info.kind == vexa::KeyKind::Flag && low == 0 && high == 1)
            throw PackError(key + ": \"" + *text + "\" is not 0 or 1");
        throw PackError(key + ": \"" + *text + "\" is not a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
    }
    return value;
}

// "major[.minor[.build[.revision]]]", each 0 to 65535.
bool isVersionText(const std::string& text) {
    size_t parts = 0, begin = 0;
    while (true) {
        size_t dot = text.find('.', begin);
        std::string part = text.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        // The size and digit tests stand before std::stol, which would throw on other input. parts
        // is raised last and so counts only valid fields: the fifth field of "1.2.3.4.5" makes it
        // 5 and ends the check. A trailing dot leaves an empty part and fails too.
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
    // Indexed by the field being read; the last entry only keeps the ignored fourth field within
    // 16 bits.
    static constexpr long kLimits[] = {255, 255, 65535, 65535};
    size_t fields = 0, begin = 0;
    while (true) {
        size_t dot = text.find('.', begin);
        std::string part = text.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        // fields == 4 must be tested first: it refuses a fifth field before kLimits is read past
        // its end. "4.0.1381" gives 3, while "4.256.1" gives 0 because 256 exceeds the limit for
        // the minor number.
        if (fields == 4 || part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(part) > kLimits[fields])
            return 0;
        ++fields;
        if (dot == std::string::npos) return fields;
        begin = dot + 1;
    }
}

// "name,LANGID[,LANGID...]" (or ';' between them), as the launcher's
// language list reads it: a name, then identifiers from 1 to 65535.
bool isLanguageEntry(const std::string& entry) {
    size_t separator = entry.find_first_of(",;");
    if (separator == 0 || separator == std::string::npos) return false;
    // Each round reads the identifier after separator. In "Deutsch,1031;2055" the separators are
    // at 7 and 12, giving "1031" and then "2055"; next is then npos and the loop ends. "Deutsch,"
    // leaves an empty number and is refused.
    while (separator != std::string::npos) {
        size_t next = entry.find_first_of(",;", separator + 1);
        std::string number = entry.substr(separator + 1, next == std::string::npos ? next : next - separator - 1);
        if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos)
            return false;
        long value = std::stol(number);
        if (value < 1 || value > 65535) return false;
        separator = next;
    }
    return true;
}

// The lowest runtime version the setup asks for. RuntimeUpdateVersion wins over RuntimeVersion,
// and key follows the choice so that an error names the one that was used. With neither given, the
// result is a default RequiredVersion.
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
    // isVersionText has already limited the text to one to four fields of 16 bits, so the parser
    // gets no other form.
    return vexa::ParseRequiredVersion(text.c_str());
}

// Holds the state that the reading steps share: the plan as it grows, the code page, the packed
// package's properties and the runtime URLs. One reader serves one call of read(), which moves the
// plan out at its end.
class PlanReader {
public:
    PlanReader(const IniSection& ini, const std::filesystem::path& base, const std::filesystem::path& pinFrom)
        : ini_(ini), base_(base), pinFrom_(pinFrom) {}

    // The order matters. shown() needs the code page, readProduct and readIdentity need the
    // package's properties, and readPackage needs TransformMSI from readProduct. Streams are
    // listed in the order they are added: runtimes, package, transforms. readPassword marks the
    // package stream, so it follows readPackage; readLanguages checks for a stored password,
    // readOptions uses the runtime URLs, and the warnings need the number of languages.
    BuildPlan read() {
        if (!ini_.found()) throw PackError(std::string("no section [") + vexa::kSettingsSection + "]");
        readCodePage();
        readPackedDatabase();
        readProduct();
        readDialog();
        readMessages();
        readRuntimes();
        readPackage();
        readPassword();
        readLanguages();
        readIdentity();
        readOptions();
        warnAboutKeys();
        return std::move(plan_);
    }

private:
    BlockContents& block() { return plan_.block; }

    // The value with the key table's default, still as the INI section gives it. Use shown() for
    // what goes into the block as text, since that converts to the setup's code page.
    std::string text(Setting setting) const {
        const vexa::KeyInfo& key = vexa::keyOf(setting);
        return ini_.text(key.name, key.textDefault);
    }
    int64_t number(Setting setting) const { return integerValue(ini_, setting); }

    // A text that the launcher stores, in the setup's code page.
    std::string shown(const std::string& key, const std::string& value) const {
        return toCodePage(value, codePage_, key);
    }
    std::string shown(Setting setting) const { return shown(keyName(setting), text(setting)); }

    void readCodePage() {
        const int64_t named = number(Setting::CodePage);
        if (named != 0 && !isKnownCodePage(static_cast<int>(named)))
            throw PackError(keyName(Setting::CodePage) + ": " + std::to_string(named) +
                            " is not a code page that vexapack converts to (" + knownCodePages() + ")");
        // A CodePage other than 0 wins; 0 derives the code page from the font's character set.
        // Every later call of shown() depends on this value.
        codePage_ = named != 0 ? static_cast<int>(named) : codePageOfCharSet(static_cast<int>(number(Setting::CharSet)));
    }

    // The package to pack, as the INI file names it (PackageFile, or
    // ProductFile when it names no URL); empty with PackageLocation.
    std::string packageFileValue() const {
        // ProductFile stands in only when both explicit keys are empty. This must choose the same
        // file as readPackage does, or the properties would be read from a package other than the
        // one packed.
        std::string file = text(Setting::PackageFile), side = text(Setting::ProductFile);
        if (file.empty() && text(Setting::PackageLocation).empty() && !startsWithHttp(side)) file = side;
        return file;
    }

    // A packed .msi says what the setup repeats of it; a transform (with
    // TransformMSI) or a package left outside (PackageLocation) says nothing.
    void readPackedDatabase() {
        const std::string file = packageFileValue();
        if (file.empty() || !text(Setting::TransformMSI).empty()) return;
        // Errors name the key that the user wrote, so ProductFile is named when it supplied the
        // file.
        const std::string key = keyName(text(Setting::PackageFile).empty() ? Setting::ProductFile : Setting::PackageFile);
        const std::filesystem::path path = existingFile(key, file);
        expectKind(FileKind::InstallerDatabase, key, file, path);
        package_ = readPackageProperties(path, key, file);
        packageShown_ = file;
    }

    // The INI value, else the package's; an INI value that contradicts the
    // package is an error naming both.
    std::string productText(Setting setting, const std::string& fromPackage, bool mustAgree) const {
        // mustAgree is false for the product name, where the INI may rename the product freely,
        // and true for code and version. Without a package, or when the package lacks the
        // property, the INI value stands as it is.
        std::string value = text(setting);
        if (!package_ || fromPackage.empty()) return value;
        // A text too long to store is refused for its length, as without a package.
        const int32_t limit = vexa::keyOf(setting).high;
        if (mustAgree && value.size() > static_cast<size_t>(limit))
            throw PackError(keyName(setting) + ": " + std::to_string(value.size()) + " bytes, at most " +
                            std::to_string(limit) + " fit");
        if (value.empty()) return fromPackage;
        // The comparison ignores case, so a GUID in small letters matches the package's. It
        // compares text, not numbers: "1.0" and "1.0.0" count as different versions.
        if (mustAgree && lowerCase(value) != lowerCase(fromPackage))
            throw PackError(keyName(setting) + ": \"" + value + "\" differs from the package's \"" + fromPackage +
                            "\" (" + packageShown_ + ")");
        return value;
    }

    void checkProductVersion(const std::string& version) {
        const size_t fields = productVersionFields(version);
        if (fields == 0)
            throw PackError(keyName(Setting::ProductVersion) + ": \"" + version + "\" is not a Windows Installer "
                            "product version: major.minor.build, major and minor at most 255, build at most 65535");
        if (fields == 4)
            plan_.warnings.push_back(keyName(Setting::ProductVersion) + ": \"" + version + "\": Windows Installer "
                                     "ignores the fourth field when it compares versions");
    }

    // Relative values start at the base folder; an absolute one replaces it, as operator/ of
    // std::filesystem does. The error code overload keeps an unreachable path from throwing a
    // filesystem error, so it ends in the PackError that names the key.
    std::filesystem::path existingFile(const std::string& key, const std::string& value) {
        std::filesystem::path path = base_ / pathFromUtf8(value);
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            throw PackError(key + ": " + utf8Of(path) + ": no such file");
        return path;
    }

    // Appends one file to the plan. Callers then use plan_.streams.back() for the path or to mark
    // the stream, so nothing else may be added in between.
    void addStream(const StreamId& id, const std::string& key, const std::string& value) {
        StreamFile stream;
        stream.id = id;
        stream.key = key;
        stream.path = existingFile(key, value);
        stream.contentSize = std::filesystem::file_size(stream.path);
        // The trailer is subtracted from the limit instead of added to the size, so the test
        // itself cannot overflow. It guarantees that content plus trailer fits into the int32_t
        // that streamSize returns.
        if (stream.contentSize > uint64_t{std::numeric_limits<int32_t>::max()} - vexa::kStreamTrailerSize)
            throw PackError(key + ": " + utf8Of(stream.path) +
                            ": too large; the launcher reads sizes as 32-bit signed numbers");
        plan_.streams.push_back(stream);
    }

    // The stored size, trailer included, or 0 when no such stream is packed. A runtime given as a
    // URL and a package left at a location therefore have size 0 in the block.
    int32_t streamSize(const StreamId& id) const {
        for (const StreamFile& stream : plan_.streams)
            if (stream.id == id) return static_cast<int32_t>(stream.contentSize + vexa::kStreamTrailerSize);
        return 0;
    }

    // The version resource names the product as the payload does: a name or
    // version the INI leaves out is the package's.
    void readIdentity() {
        // Without a packed package the empty properties offer nothing in place of what the INI
        // omits.
        const PackageProperties fromPackage = package_.value_or(PackageProperties{});
        plan_.identity = readStubIdentity(ini_, base_, {fromPackage.productName, fromPackage.productVersion});
    }

    void readProduct() {
        const PackageProperties fromPackage = package_.value_or(PackageProperties{});
        const std::string name = productText(Setting::ProductName, fromPackage.productName, false);
        // When the name comes from the package, the label for a failed conversion says so and
        // names the file; the INI has no ProductName text to point to in that case.
        block().ProductName = shown(text(Setting::ProductName).empty() && package_
                                        ? keyName(Setting::ProductName) + " (the package's, " + packageShown_ + ")"
                                        : keyName(Setting::ProductName),
                                    name);
        block().ProductCode = productText(Setting::ProductCode, fromPackage.productCode, true);
        block().ProductVersion = productText(Setting::ProductVersion, fromPackage.productVersion, true);
        if (block().ProductCode.empty())
            throw PackError(keyName(Setting::ProductCode) + ": missing; the launcher needs the product code");
        if (block().ProductVersion.empty())
            throw PackError(keyName(Setting::ProductVersion) + ": missing; the launcher needs the product version");
        if (!isBracedGuid(block().ProductCode))
            throw PackError(keyName(Setting::ProductCode) + ": \"" + block().ProductCode +
                            "\" is not a GUID in braces ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
        // A version longer than its field is not judged by its form here, so that the user gets
        // the message about its length when the block is serialized.
        if (block().ProductVersion.size() <= static_cast<size_t>(vexa::keyOf(Setting::ProductVersion).high))
            checkProductVersion(block().ProductVersion);
        block().TransformMSI = shown(Setting::TransformMSI);
        block().DelayReboot = static_cast<uint8_t>(number(Setting::DelayReboot));
        plan_.expectedSizeIsFinalSize = number(Setting::ExpectedFileSize) == 1;
        vexa::RequiredVersion version = requiredVersion(ini_);
        block().requiredVersionMS = version.ms;
        block().requiredVersionLS = version.ls;
    }

    static bool isBracedGuid(const std::string& text) {
        // An 'X' stands for any hexadecimal digit and every other character must match itself.
        // sizeof counts the terminating NUL, hence the - 1, which leaves 38 characters.
        static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
        if (text.size() != sizeof kShape - 1) return false;
        for (size_t i = 0; i < text.size(); ++i)
            if (kShape[i] == 'X' ? !std::isxdigit(static_cast<unsigned char>(text[i])) : text[i] != kShape[i])
                return false;
        return true;
    }

    void readDialog() {
        block().CharFont = shown(Setting::CharFont);
        block().CharSet = static_cast<uint8_t>(number(Setting::CharSet));
        block().CharSize = static_cast<uint8_t>(number(Setting::CharSize));
        // The flag shares a byte with the font size, so it is added after CharSize has been
        // assigned; the other order would erase it.
        if (number(Setting::VexaInitLangAlwaysPrompt) != 0) block().CharSize |= vexa::kAlwaysAskLanguageBit;
        // Prefix and suffix are converted separately, so that a character missing from the code
        // page is reported under its own key. The fixed middle is plain ASCII.
        block().initCaption = shown(Setting::VexaInitPrefix) + "Vexa Installation" + shown(Setting::VexaInitSuffix);
    }

    void readMessages() {
        // The key for each message is looked up through the block field that stores it, so the
        // table alone ties the order of messages to the INI keys.
        for (int i = 0; i < vexa::kMessagePartCount; ++i)
            block().messages[i] = shown(vexa::settingStoredIn(vexa::messageField(i)));
        checkExistErrorFormat(block().messages[2]);
    }

    // The launcher fills ExistError's places with five texts; anything but
    // "%s" (and "%%") there would read arguments that do not exist.
    static void checkExistErrorFormat(const std::string& text) {
        int places = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') continue;
            // The character after the '%' decides, and the ++i below skips it: in "%%s" the pair
            // "%%" is consumed and the 's' is ordinary text. A '%' at the very end gives '\0' here
            // and is refused.
            char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (next == 's') ++places;
            else if (next != '%')
                throw PackError(keyName(Setting::ExistError) +
                                ": only %s places (and %% for a percent sign) may stand in the text");
            ++i;
        }
        if (places > 5) throw PackError(keyName(Setting::ExistError) + ": at most five %s places are filled");
    }

    void readRuntimes() {
        bool installerRuntime = false, dotNetRuntime = false;
        for (RuntimeKind kind : vexa::kRuntimeKinds) {
            const vexa::RuntimeSettings keys = vexa::runtimeSettingsOf(kind);
            // The side program key is used only when both explicit keys are empty. The assignment
            // below puts it into url or file by its prefix, so the rest of the loop knows just
            // these two.
            std::string file = text(keys.file), url = text(keys.url), side = text(keys.sideProgram);
            if (file.empty() && url.empty() && !side.empty()) (startsWithHttp(side) ? url : file) = side;
            if (!file.empty() && !url.empty())
                throw PackError(keyName(keys.file) + ", " + keyName(keys.url) +
                                ": give the runtime as a file or as a URL, not both");
            if (file.empty() && url.empty()) continue;
            (kind <= RuntimeKind::RuntimeNT ? installerRuntime : dotNetRuntime) = true;
            if (!file.empty()) addRuntime(kind, keyName(text(keys.file).empty() ? keys.sideProgram : keys.file), file);
            if (!url.empty()) readRuntimeUrl(kind, url);
        }
        if (installerRuntime && dotNetRuntime)
            throw PackError(keyName(Setting::Runtime9X) + "/" + keyName(Setting::RuntimeNT) + " and " +
                            keyName(Setting::RuntimeDotNet) + "/" + keyName(Setting::RuntimeDotNetUpdate) +
                            ": a setup ensures either Windows Installer or the .NET Framework, not both");
        // Streams stand in payload order: the 9x (or .NET Framework) runtime first.
        if (dotNetRuntime) {
            // The two size fields serve both families, and a negative value in streamSizeNT marks
            // the .NET Framework. A framework program that takes 1000 bytes with its trailer is
            // stored as -1000, and streamSize9X then holds the update's size instead of the 9x
            // runtime's.
            block().streamSizeNT = -streamSize(StreamId::ofRuntime(RuntimeKind::RuntimeDotNet));
            block().streamSize9X = streamSize(StreamId::ofRuntime(RuntimeKind::RuntimeDotNetUpdate));
        } else {
            block().streamSizeNT = streamSize(StreamId::ofRuntime(RuntimeKind::RuntimeNT));
            block().streamSize9X = streamSize(StreamId::ofRuntime(RuntimeKind::Runtime9X));
        }
    }

    // The stream is added first because that finds the file; the kind is then checked on the
    // resolved path.
    void addRuntime(RuntimeKind kind, const std::string& key, const std::string& file) {
        addStream(StreamId::ofRuntime(kind), key, file);
        expectKind(FileKind::WindowsProgram, key, file, plan_.streams.back().path);
    }

    void readRuntimeUrl(RuntimeKind kind, const std::string& url) {
        const vexa::RuntimeSettings keys = vexa::runtimeSettingsOf(kind);
        const std::string problem = urlProblem(url);
        if (!problem.empty()) throw PackError(keyName(keys.url) + ": \"" + url + "\" " + problem);
        // The block keeps URLs and download sizes by slot, while urls_ is indexed by the kind
        // itself, so the two indexes must not be exchanged.
        const size_t slot = slotOf(kind);
        block().runtimeUrl[slot] = shown(keyName(keys.url), url);
        // Kept unconverted for readRuntimePins; the block's copy is in the setup's code page.
        urls_[static_cast<int>(kind)] = url;
        block().downloadSize[slot] = static_cast<int32_t>(number(keys.size));
        if (block().downloadSize[slot] <= 0)
            throw PackError(keyName(keys.size) + ": a downloaded runtime needs its size in bytes");
    }

    // What the ConfigBlock has no place for: the options record.
    void readOptions() {
        // Each flag records a departure from the default behaviour of a record without flags,
        // which is why Log sets its bit at 0 and InstallerExitCode at 1.
        vexa::PayloadOptions& options = plan_.options;
        if (number(Setting::InstallerExitCode) == 1) options.flags |= vexa::kPassInstallerExitCode;
        if (number(Setting::Log) == 0) options.flags |= vexa::kNoRunLog;
        // The limit applies to bytes after conversion, not to characters, because the folder is
        // stored in the setup's code page.
        const std::string folder = shown(Setting::LogFolder);
        if (folder.size() > vexa::kMaxLogFolderLength)
            throw PackError(keyName(Setting::LogFolder) + ": " + std::to_string(folder.size()) + " bytes, at most " +
                            std::to_string(vexa::kMaxLogFolderLength) + " fit");
        // A NUL inside would end the folder early for a reader that takes the field as a C string.
        if (folder.find('\0') != std::string::npos)
            throw PackError(keyName(Setting::LogFolder) + ": holds a NUL character");
        // The length has been checked above, as copy itself knows nothing of the field's size. It
        // writes no terminating NUL, so the bytes after the text keep what the new record had
        // there.
        folder.copy(options.logFolder, folder.size());
        readRuntimePins(ini_, urls_, pinFrom_, options, plan_.warnings);
    }

    void readPackage() {
        std::string file = text(Setting::PackageFile), location = text(Setting::PackageLocation);
        std::string side = text(Setting::ProductFile);
        if (file.empty() && location.empty() && !side.empty()) (startsWithHttp(side) ? location : file) = side;
        if (!file.empty() && !location.empty())
            throw PackError(keyName(Setting::PackageFile) + ", " + keyName(Setting::PackageLocation) +
                            ": pack the package or name its location, not both");
        if (file.empty() && location.empty())
            throw PackError(keyName(Setting::PackageFile) + ": missing; name the package to pack (or its location in " +
                            keyName(Setting::PackageLocation) + ")");
        block().packageLocation = shown(keyName(Setting::PackageLocation), location);
        std::string name = text(Setting::PackageFileName);
        if (!file.empty()) {
            const std::string key = keyName(text(Setting::PackageFile).empty() ? Setting::ProductFile : Setting::PackageFile);
            addStream(StreamId::package(), key, file);
            const bool transform = !block().TransformMSI.empty();
            expectKind(transform ? FileKind::Transform : FileKind::InstallerDatabase, key, file, plan_.streams.back().path);
            // Only the last part of the path is taken: "out/App.msi" gives "App.msi". A
            // PackageFileName in the INI goes before it.
            if (name.empty()) name = utf8Of(pathFromUtf8(file).filename());
        }
        block().packageFileName = shown(keyName(Setting::PackageFileName), name);
        block().streamSizePackage = streamSize(StreamId::package());
        // A package at a location may leave its file name out; then the name stays empty and is
        // not checked. A packed one always has a name by now.
        if (!file.empty() || !name.empty()) checkPackageFileName(name);
    }

    // The launcher puts the package into its own folder under this name and
    // replaces the last three characters by MSI or MST.
    static void checkPackageFileName(const std::string& name) {
        bool plain = name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
        size_t n = name.size();
        // At least one character must stand before the dot: "a.msi" has n = 5 and passes, ".msi"
        // has 4 and does not. The std::min in the loop below keeps n - 3 from wrapping for shorter
        // names.
        bool extension = n >= 5 && name[n - 4] == '.';
        for (size_t i = n - std::min<size_t>(n, 3); extension && i < n; ++i)
            extension = std::isalpha(static_cast<unsigned char>(name[i])) != 0;
        if (!plain || !extension)
            throw PackError(keyName(Setting::PackageFileName) + ": \"" + name + "\" must be a plain file name ending in a dot and three "
                            "letters (the launcher replaces them by MSI or MST)");
    }

    void readPassword() {
        std::string password = shown(Setting::Password);
        // No password leaves storedPassword empty, which readLanguages takes as the sign not to
        // scramble the transforms.
        if (password.empty()) return;
        const vexa::KeyInfo& key = vexa::keyOf(Setting::Password);
        if (password.size() > static_cast<size_t>(key.high))
            throw PackError(keyName(Setting::Password) + ": " + std::to_string(password.size()) + " bytes, at most " +
                            std::to_string(key.high) + " fit");
        // The password is scrambled in place and the state moves on with it. Both results are
        // kept: the scrambled bytes for the block, and the final state in the plan so that
        // scrambling can continue from it.
        int32_t state = vexa::kScrambleSeed;
        vexa::ScramblePassword(state, password.data(), static_cast<int32_t>(password.size()));
        block().storedPassword = password;
        plan_.scrambleStateAfterPassword = state;
        // Runtimes stay unscrambled. No transform is in the list yet; readLanguages marks each one
        // as it adds it.
        for (StreamFile& stream : plan_.streams)
            stream.scrambled = stream.id.kind == StreamKind::Package;
    }

    void readLanguages() {
        block().languagePrompt = shown(Setting::VexaInitLangPrompt);
        block().firstLanguage = languageEntry(keyName(Setting::VexaInitLangDefault), text(Setting::VexaInitLangDefault));
        // Languages are numbered without gaps: with Language1 and Language3 only the first is
        // read, and warnAboutNumberedKeys reports the other.
        for (size_t n = 1;; ++n) {
            std::string entry = ini_.text(numbered(Setting::Language, n));
            if (entry.empty()) break;
            entry = languageEntry(numbered(Setting::Language, n), entry);
            std::string key = numbered(Setting::TransformFile, n);
            std::string transform = ini_.text(key);
            if (transform.empty()) transform = ini_.text(numbered(Setting::LanguageFile, n));
            if (transform.empty())
                throw PackError(key + ": missing; " + numbered(Setting::Language, n) + " needs its transform");
            block().furtherLanguages.push_back(entry);
            addStream(StreamId::transform(static_cast<int>(n)), key, transform);
            expectKind(FileKind::Transform, key, transform, plan_.streams.back().path);
            plan_.streams.back().scrambled = !block().storedPassword.empty();
        }
        // A transform directly after the last language is an error, not a warning: with two
        // languages, TransformFile3 stops the build, as its language was probably forgotten. Later
        // numbers only earn a warning.
        const size_t next = block().furtherLanguages.size() + 1;
        std::string stray = numbered(Setting::TransformFile, next);
        if (!ini_.text(stray).empty())
            throw PackError(stray + ": there is no " + numbered(Setting::Language, next));
    }

    // Checks the entry as written and returns it in the setup's code page. An empty entry passes,
    // because the default language may be left out.
    std::string languageEntry(const std::string& key, const std::string& entry) const {
        if (!entry.empty() && !isLanguageEntry(entry))
            throw PackError(key + ": \"" + entry + "\" is not a language entry: a name, then one or more LANGIDs "
                            "from 1 to 65535, each after a comma (\"Deutsch,1031,2055\")");
        return shown(key, entry);
    }

    void warnAboutKeys() {
        for (const std::string& key : ini_.keys())
            if (!isKnownKey(key)) plan_.warnings.push_back(key + ": not a key of vexapack; ignored" + didYouMean(key));
        warnAboutNumberedKeys();
        for (const vexa::KeyInfo& key : vexa::kSettingKeys)
            if (!(key.readBy & vexa::kReadByVexapack) && ini_.value(key.name))
                plan_.warnings.push_back(std::string(key.name) + ": the side configuration file's key has no place "
                                         "in a payload and is ignored");
    }

    // A numbered key is read only from 1 up to the first number missing.
    void warnAboutNumberedKeys() {
        const size_t count = block().furtherLanguages.size();
        for (const std::string& key : ini_.keys()) {
            const vexa::KeyInfo* info = vexa::findKey(key.c_str());
            if (!info || !info->numbered || ini_.text(key).empty()) continue;
            const std::string digits = key.substr(std::string(info->name).size());
            // Nine digits fit even a 32-bit unsigned long, so std::stoul cannot overflow. A longer
            // number differs from its shortened value in the next test and is reported there.
            const size_t number = std::stoul(digits.substr(0, 9));
            // Writing the number out again reveals leading zeros: "02" reads as 2, which gives
            // "2".
            if (number == 0 || digits != std::to_string(number)) {
                plan_.warnings.push_back(key + ": ignored; numbered keys count from 1, without leading zeros");
                continue;
            }
            if (number <= count || (number == count + 1 && info->setting == Setting::TransformFile)) continue;
            const std::string language = numbered(Setting::Language, count + 1);
            plan_.warnings.push_back(key + ": ignored; there is no " +
                                     (info->setting == Setting::Language ? language + ", and the languages end at the "
                                                                                       "first missing number"
                                                                         : numbered(Setting::Language, number)));
        }
    }

    // A reference, so the section must outlive the reader; planFromSection keeps the reader only
    // for the length of its call.
    const IniSection& ini_;
    std::filesystem::path base_;
    std::filesystem::path pinFrom_;
    std::string urls_[vexa::kRuntimeKindCount];   // by RuntimeKind, as the INI file gives them
    BuildPlan plan_;
    // Set by readCodePage before any text is converted.
    int codePage_ = 0;
    // Stays empty when the package is a transform or is not packed; productText then uses the INI
    // alone.
    std::optional<PackageProperties> package_;   // a packed .msi's
    std::string packageShown_;                   // its name as the INI file writes it
};

}  // namespace

// Errors leave here as PackError without a file or line; readBuildPlan adds these. The block is
// not serialized here, so a text too long for its field may still be in the plan.
BuildPlan planFromSection(const IniSection& section, const std::filesystem::path& baseFolder,
                          const std::filesystem::path& pinFrom) {
    return PlanReader(section, baseFolder, pinFrom).read();
}

// Messages of the plan begin with the key at fault ("CmdLine: ...", "A, B:
// ..."); the first key that the file holds gives the line, and keys named
// later in the text stand in for a missing one ("TransformFile2: missing;
// Language2 needs ...").
int lineOf(const IniSection& ini, const std::string& message) {
    // The usual case: everything before the first ": " is one key. For "PackageFile,
    // PackageLocation: ..." the lead is no key, and the search by words below takes over.
    const std::string lead = message.substr(0, message.find(": "));
    if (ini.line(lead) > 0) return ini.line(lead);
    std::vector<std::string> words;
    std::string word;
    // The added space ends the last word, which would otherwise never reach the list. Digits
    // belong to words, so "Language2" stays whole.
    for (char c : message + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    for (const std::string& candidate : words)
        if (ini.line(candidate) > 0) return ini.line(candidate);
    return 0;
}

BuildPlan readBuildPlan(const std::filesystem::path& iniFile, const std::filesystem::path& pinFrom) {
    IniSection section = IniSection::read(iniFile, vexa::kSettingsSection);
    if (!section.found())
        throw IniError(utf8Of(iniFile) + ": no section [" + vexa::kSettingsSection + "]");
    // Declared outside the try block because the streams and diagnostics are completed after it.
    BuildPlan plan;
    try {
        plan = planFromSection(section, iniFile.parent_path(), pinFrom);
        // The result is dropped; the call is made for its exceptions, inside the try so that they
        // get a line like any other error.
        serializeBlock(plan.block);   // a text that does not fit is the INI's fault: say where
    } catch (const PackError& error) {
        throw IniError(section.whereLine(lineOf(section, error.what())) + ": " + error.what());
    }
    // From here on key is a text for messages, with its place in the file in front. This has to
    // come last, since where() looks up the bare key.
    for (StreamFile& stream : plan.streams) stream.key = section.where(stream.key) + ": " + stream.key;
    for (const IniNote& note : section.notes())
        plan.diagnostics.push_back({section.whereLine(note.line), note.line, note.text});
    for (const std::string& warning : plan.warnings) {
        const int line = lineOf(section, warning);
        plan.diagnostics.push_back({section.whereLine(line), line, warning});
    }
    // Stable, so that on one line the section's own notes stay ahead of the plan's warnings and
    // both keep their order.
    std::stable_sort(plan.diagnostics.begin(), plan.diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    return plan;
}

// A label for people. A runtime leaves the first switch by break and is named by the second, which
// looks at stream.runtime; the other kinds never reach it.
std::string streamKindName(const StreamId& stream) {
    switch (stream.kind) {
        case StreamKind::Runtime: break;
        case StreamKind::Package: return "package";
        case StreamKind::Transform: return "transform " + std::to_string(stream.transformNumber);
    }
    switch (stream.runtime) {
        case RuntimeKind::Runtime9X: return "runtime 9x";
        case RuntimeKind::RuntimeNT: return "runtime NT";
        case RuntimeKind::RuntimeDotNet: return ".NET Framework";
        case RuntimeKind::RuntimeDotNetUpdate: return ".NET update";
    }
    return "stream";
}

// The names differ for every kind and transform number, so the streams of one payload can share a
// folder. packageIsTransform is passed in because the StreamId does not tell whether the package
// is an .msi or an .mst.
std::string streamFileName(const StreamId& stream, bool packageIsTransform) {
    switch (stream.kind) {
        case StreamKind::Runtime: break;
        case StreamKind::Package: return packageIsTransform ? "package.mst" : "package.msi";
        case StreamKind::Transform: return "transform-" + std::to_string(stream.transformNumber) + ".mst";
    }
    switch (stream.runtime) {
        case RuntimeKind::Runtime9X: return "runtime-9x.exe";
        case RuntimeKind::RuntimeNT: return "runtime-nt.exe";
        case RuntimeKind::RuntimeDotNet: return "runtime-dotnet.exe";
        case RuntimeKind::RuntimeDotNetUpdate: return "runtime-dotnet-update.exe";
    }
    return "stream.bin";
}

}  // namespace vexapack
