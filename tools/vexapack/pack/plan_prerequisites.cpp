// PlanReader's prerequisite keys: Prerequisite<n> and its keys from 1 up to
// the first missing name, each refused here when the launcher could not act
// on it. The values go into the options record; a packed installer becomes
// a stream behind the transforms.

#include <cstring>
#include <string>

#include "format/exit_code_table.h"
#include "format/number_text.h"
#include "format/prerequisite.h"
#include "format/sha256.h"
#include "pack/file_kinds.h"
#include "pack/options_record.h"
#include "pack/plan_reader.h"
#include "pack_error.h"
#include "text/utf8_path.h"

namespace vexapack {

using vexa::PrerequisiteKey;
using vexa::Setting;

namespace {

// Turns the numbered prerequisite keys of the INI section into texts of plan_.options, and a
// packed installer into a stream of the plan as well. readPrerequisites walks the numbers and
// hands each to readPrerequisite, which checks the entry and passes its values to
// storePrerequisite, the one way into the record here. Values are read and checked as the INI
// gives them and converted only when stored, so codePage_ must be set before this runs. A refused
// value ends the reading with a PackError that names the numbered key.
std::string keyOf(PrerequisiteKey key, int number) { return numbered(vexa::settingOf(key), static_cast<size_t>(number)); }

}  // namespace

// Gives the INI's own text, before any code page conversion; the callers take an empty result as a
// key left out.
std::string PlanReader::prerequisiteValue(int number, PrerequisiteKey key) const {
    return ini_.text(keyOf(key, number));
}

void PlanReader::storePrerequisite(int number, PrerequisiteKey key, const std::string& value) {
    // A key left out makes no entry in the record, so callers may pass optional values unchecked.
    if (value.empty()) return;
    // StreamSize is made of decimal digits by readPrerequisite and needs no conversion.
    const std::string stored = key == PrerequisiteKey::StreamSize ? value : shown(keyOf(key, number), value);
    // The limit counts the converted bytes, which can differ in number from the INI's text.
    if (stored.size() > vexa::kMaxLauncherTextLength)
        throw PackError(keyOf(key, number) + ": " + std::to_string(stored.size()) + " bytes, at most " +
                        std::to_string(vexa::kMaxLauncherTextLength) + " fit");
    if (!vexa::addPrerequisiteText(plan_.options, static_cast<uint8_t>(key), static_cast<uint8_t>(number),
                                   stored.data(), stored.size()))
        throw PackError(keyOf(key, number) + ": the options record is full; the setup's texts and prerequisites "
                        "take at most " + std::to_string(vexa::kMaxLauncherTextsLength) + " bytes");
}

void PlanReader::readPrerequisites() {
    // Declared outside the loop because its final value is used twice below. With names under 1, 2
    // and 4 it stops at 3, the count becomes 2, and number 4 is not read.
    int number = 1;
    for (; number <= vexa::kMaxPrerequisites && !prerequisiteValue(number, PrerequisiteKey::Name).empty(); ++number)
        readPrerequisite(number);
    // Here the loop used up all its numbers, so number is kMaxPrerequisites + 1; one more name is
    // refused instead of being dropped silently.
    if (number > vexa::kMaxPrerequisites && !prerequisiteValue(number, PrerequisiteKey::Name).empty())
        throw PackError(keyOf(PrerequisiteKey::Name, number) + ": a setup holds at most " +
                        std::to_string(vexa::kMaxPrerequisites) + " prerequisites");
    prerequisiteCount_ = number - 1;
    plan_.prerequisiteCount = prerequisiteCount_;
}

// Checks what both forms share, stores it, then finishes either as a packed file or as a download.
// A throw in the second half leaves the shared texts in plan_.options, so the plan is of no use
// after a PackError.
void PlanReader::readPrerequisite(int number) {
    auto value = [&](PrerequisiteKey key) { return prerequisiteValue(number, key); };
    auto key = [&](PrerequisiteKey which) { return keyOf(which, number); };
    const std::string file = value(PrerequisiteKey::File), url = value(PrerequisiteKey::Url);
    // Equal emptiness means both were given or neither was.
    if (file.empty() == url.empty())
        throw PackError(key(PrerequisiteKey::File) + ", " + key(PrerequisiteKey::Url) +
                        ": " + key(PrerequisiteKey::Name) + " needs its installer as a file or as a URL, one of them");

    // The parser gets a writable buffer, so check may no longer hold the INI's text afterwards;
    // the message and the store below read the value again.
    std::string check = value(PrerequisiteKey::Check);
    vexa::PrerequisiteCheck parsed;
    if (!vexa::parsePrerequisiteCheck(check.data(), parsed))
        throw PackError(key(PrerequisiteKey::Check) + ": \"" + value(PrerequisiteKey::Check) +
                        "\" is none of: registry HKLM\\Key\\Value or HKCU\\Key\\Value (a trailing backslash: the "
                        "key), product {ProductCode}, upgrade {UpgradeCode}, file PATH, netfx");
    const std::string version = value(PrerequisiteKey::Version);
    vexa::CheckVersion least;
    const bool netfx = parsed.kind == vexa::CheckKind::NetFx;
    if (!version.empty() && parsed.kind == vexa::CheckKind::None)
        throw PackError(key(PrerequisiteKey::Version) + ": a least version needs " + key(PrerequisiteKey::Check));
    // With netfx a version that starts with v is refused too. least serves only this test; the
    // text itself is stored.
    if (!version.empty() && (!vexa::parseCheckVersion(version.c_str(), least) || (netfx && version[0] == 'v')))
        throw PackError(key(PrerequisiteKey::Version) + ": \"" + version +
                        "\" is not a version: up to four numbers separated by dots, a leading v allowed");
    vexa::Architecture architecture;
    if (!vexa::parseArchitecture(value(PrerequisiteKey::Architecture).c_str(), architecture))
        throw PackError(key(PrerequisiteKey::Architecture) + ": \"" + value(PrerequisiteKey::Architecture) +
                        "\" is none of x86, x64, arm64");
    vexa::ExitCodeTable table;
    size_t at = 0;
    const std::string codes = value(PrerequisiteKey::ExitCodes);
    // On failure at is where the bad rule stands, and the message quotes from there to the next
    // space. In "0=success 5=maybe 7=restart" with at 10, it quotes "5=maybe"; without a later
    // space it quotes to the end.
    if (!vexa::parseExitCodeTable(codes.c_str(), table, &at))
        throw PackError(key(PrerequisiteKey::ExitCodes) + ": \"" + codes.substr(at, codes.find(' ', at) - at) +
                        "\" is no CODE=success, CODE=restart, CODE=cancel or CODE=failure (at most " +
                        std::to_string(vexa::ExitCodeTable::kMaxRules) + ")");

    for (PrerequisiteKey which : {PrerequisiteKey::Name, PrerequisiteKey::Check, PrerequisiteKey::Version,
                                  PrerequisiteKey::Architecture, PrerequisiteKey::Args, PrerequisiteKey::QuietArgs,
                                  PrerequisiteKey::ExitCodes})
        storePrerequisite(number, which, value(which));
    if (!file.empty()) {
        // Only the last path component is stored: "redist/setup.exe" becomes "setup.exe".
        const std::string name = utf8Of(pathFromUtf8(file).filename());
        if (vexa::installerKindOf(name.c_str()) == vexa::InstallerKind::Unknown)
            throw PackError(key(PrerequisiteKey::File) + ": \"" + file + "\" is none of an .exe, .msi or .msu");
        // Must come before the lines below: streams.back() is then this installer, and streamSize
        // can find it by its id.
        addStream(StreamId::prerequisite(number), key(PrerequisiteKey::File), file);
        const vexa::InstallerKind kind = vexa::installerKindOf(name.c_str());
        // The content must match the extension for .exe and .msi; an .msu is accepted by its name.
        if (kind == vexa::InstallerKind::Exe) expectKind(FileKind::WindowsProgram, key(PrerequisiteKey::File), file, plan_.streams.back().path);
        if (kind == vexa::InstallerKind::Msi) expectKind(FileKind::InstallerDatabase, key(PrerequisiteKey::File), file, plan_.streams.back().path);
        storePrerequisite(number, PrerequisiteKey::File, name);
        storePrerequisite(number, PrerequisiteKey::StreamSize, std::to_string(streamSize(StreamId::prerequisite(number))));
        return;
    }
    const std::string problem = urlProblem(url);
    if (!problem.empty()) throw PackError(key(PrerequisiteKey::Url) + ": \"" + url + "\" " + problem);
    const std::string size = value(PrerequisiteKey::Size);
    const int32_t bytes = vexa::parseDecimal(size.c_str());
    // The digit test refuses signs, spaces and trailing text whatever parseDecimal makes of them;
    // bytes <= 0 refuses "0".
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos || bytes <= 0)
        throw PackError(key(PrerequisiteKey::Size) + ": " + key(PrerequisiteKey::Name) +
                        " is downloaded and needs its size in bytes, a whole number from 1 to 2147483647");
    std::string hash = value(PrerequisiteKey::Hash);
    // Filled only when a hash is given, so the comparison below tests hash first.
    uint8_t pin[vexa::kSha256Size];
    if (!hash.empty() && !vexa::parseSha256Hex(hash.c_str(), pin))
        throw PackError(key(PrerequisiteKey::Hash) + ": \"" + hash + "\" is not a SHA-256: 64 hex digits");
    // A copy of the download supplies the hash or confirms the one given. The comparison is on
    // bytes, so the spelling of the hex digits plays no part.
    if (!pinFrom_.empty()) {
        uint8_t computed[vexa::kSha256Size];
        pinOfCopy(pinFrom_, key(PrerequisiteKey::Url), url, computed);
        if (!hash.empty() && std::memcmp(pin, computed, sizeof pin) != 0)
            throw PackError(key(PrerequisiteKey::Hash) + ": " + hash + " differs from the SHA-256 of --pin-from's "
                            "copy of " + urlFileName(url));
        // Two digits for each byte and a terminating NUL: 2 * 32 + 1 = 65.
        char hex[2 * vexa::kSha256Size + 1];
        vexa::sha256Hex(computed, hex);
        hash = hex;
    }
    // Downloaded code runs only when it is the very file the author meant.
    if (hash.empty())
        throw PackError(key(PrerequisiteKey::Hash) + ": " + key(PrerequisiteKey::Name) +
                        " is downloaded, and runs only with its SHA-256; give it, or a copy of the file with --pin-from");
    storePrerequisite(number, PrerequisiteKey::Url, url);
    storePrerequisite(number, PrerequisiteKey::Size, size);
    storePrerequisite(number, PrerequisiteKey::Hash, hash);
}

}  // namespace vexapack
