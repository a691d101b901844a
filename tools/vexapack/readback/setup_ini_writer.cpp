/*
 * Turns a walked payload back into the input of a build and tests whether that input is complete.
 * extractNames settles what each stream is called on disk, setupIniOf writes the keys that refer
 * to those names, and checkRebuild reads the finished setup.ini, prepares the setup again and
 * compares it with the packed file. What the INI text cannot carry over as stored is put into
 * notes beside it.
 */
#include "readback/setup_ini_writer.h"

#include <algorithm>
#include <cstring>

#include "pack/build_plan.h"
#include "pack/payload_build.h"
#include "readback/setup_settings.h"
#include "file_io.h"
#include "format/prerequisite.h"
#include "format/setting_keys.h"
#include "pack_error.h"
#include "pe/pe_stub.h"
#include "pe/stub_identity.h"
#include "pe/stub_resources.h"
#include "text/code_page.h"
#include "text/ini_file.h"
#include "text/stored_text.h"
#include "readback/terminal_text.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

using vexa::Setting;

bool packageIsTransform(const PayloadReport& report) { return !report.block.transformMSI.empty(); }

// An INI value keeps its blanks and its own quotes only inside quotes.
std::string iniValue(const std::string& value) {
    const bool blanks = !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                                           value.back() == '\t');
    // A single quote character alone is no pair and is written bare. The value 'x' becomes "'x'",
    // so that its own quotes are still there once the outer pair is taken off.
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    return blanks || quoted ? "\"" + value + "\"" : value;
}

// Collects the lines and the remarks for the user side by side; setupIniOf and putIdentity also
// append to both fields directly.
class IniText {
public:
    // A line break would end the value and turn its rest into a line of its own, so such a key is
    // left out as a whole and noted.
    void put(const std::string& key, const std::string& value) {
        if (value.find_first_of("\r\n") != std::string::npos) {
            notes.push_back(key + ": holds a line break, which an INI value cannot; setup.ini leaves it out");
            return;
        }
        text += key + "=" + iniValue(value) + "\r\n";
    }
    std::string text;
    std::vector<std::string> notes;
};

}  // namespace

// The name is read from the setup file and becomes a file in the extraction folder, so it has to
// be a single path component that Windows takes as it stands. "app.msi" passes; "..\app.msi",
// "c:app.msi" and "app.msi." do not, the last because Windows drops a trailing dot.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string("\\/:*?\"<>|").find(c) != std::string::npos)
            return false;
    // Windows reserves device names whatever follows the first dot, so "NUL.tar.gz" is tested as
    // "nul".
    std::string stem = lowerCase(name.substr(0, name.find('.')));
    for (const char* device : {"con", "prn", "aux", "nul"})
        if (stem == device) return false;
    // Refuses com0 to com9 and lpt0 to lpt9; "com10" has five characters and passes.
    return !(stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '0' &&
             stem[3] <= '9');
}

// The path of a stream inside the extraction folder, as setup.ini refers to it. For a prerequisite
// streamFileName gives the folder and the stored name the file in it, with installer.exe standing
// in when extractNames did not accept the stored name.
std::string ExtractNames::nameOf(const StreamId& stream) const {
    if (stream.kind == StreamKind::Prerequisite) {
        auto name = prerequisites.find(stream.transformNumber);
        return streamFileName(stream, false) + "/" + (name != prerequisites.end() ? name->second : "installer.exe");
    }
    return stream.kind == StreamKind::Package ? package : streamFileName(stream, false);
}

// Starts from the generic package name and takes the stored one only if it is plain and nothing
// else in the folder uses it. Names are compared in lower case, as Windows does not tell them
// apart by case: a package stored as "Setup.INI" would overwrite the written setup.ini and keeps
// the generic name.
ExtractNames extractNames(const std::filesystem::path& folder, const PayloadReport& report) {
    ExtractNames names{folder, streamFileName(StreamId::package(), packageIsTransform(report))};
    const std::string wanted = report.block.packageFileName.c_str();
    bool free = isPlainFileName(wanted) && lowerCase(wanted) != "setup.ini" && lowerCase(wanted) != names.icon;
    for (const StreamReport& stream : report.streams)
        if (stream.id.kind != StreamKind::Package && lowerCase(streamFileName(stream.id, false)) == lowerCase(wanted))
            free = false;
    if (free) names.package = wanted;
    // A stored name also has to be one that installerKindOf recognises. A refused name gets no
    // entry in the map, which setupIniOf reads as the sign to add a note.
    for (const StreamReport& stream : report.streams)
        if (stream.id.kind == StreamKind::Prerequisite && isPlainFileName(stream.storedName) &&
            vexa::installerKindOf(stream.storedName.c_str()) != vexa::InstallerKind::Unknown)
            names.prerequisites[stream.id.transformNumber] = stream.storedName;
    return names;
}

namespace {

// Null for a key that is not in the table, so callers test the result before they use it.
const vexa::KeyInfo* info0(const SettingValue& setting) { return vexa::findKey(setting.key.c_str()); }

// The keys that build turns into the manifest, the version resource and the
// icons. OriginalFilename and InternalName are written even when they are
// the file's own name, so that any output name rebuilds the same bytes.
void putIdentity(IniText& ini, const IdentityReadBack& identity, const ExtractNames& names) {
    if (!identity.readable) {
        ini.notes.push_back("the resources cannot be read (" + terminalText(identity.fault, true) +
                            "); setup.ini leaves out ExecutionLevel, the version texts and the icon");
        return;
    }
    // RequireAdministrator gets no line, here as in the branch below.
    if (identity.level && *identity.level != ExecutionLevel::RequireAdministrator)
        ini.put(vexa::nameOf(Setting::ExecutionLevel), levelName(*identity.level));
    ExecutionLevel named;
    // The manifest was not recognised as a whole but still names a level. A known level is carried
    // over and the note says that the manifest itself will differ. named is set only when
    // levelOfName succeeds, so it is read only behind known.
    if (!identity.level && !identity.manifestLevel.empty()) {
        const bool known = levelOfName(identity.manifestLevel, named);
        if (known && named != ExecutionLevel::RequireAdministrator)
            ini.put(vexa::nameOf(Setting::ExecutionLevel), levelName(named));
        ini.notes.push_back("the manifest is not the one vexapack build writes for level \"" +
                            terminalText(identity.manifestLevel, true) + "\"" + (known ? "" : "; setup.ini names no ExecutionLevel"));
    }
    if (identity.hasVersion) {
        const std::string product = identity.versionText("ProductName");
        const std::string description = identity.versionText("FileDescription");
        for (Setting setting : {Setting::CompanyName, Setting::LegalCopyright})
            if (!identity.versionText(vexa::nameOf(setting)).empty())
                ini.put(vexa::nameOf(setting), identity.versionText(vexa::nameOf(setting)));
        // Only a description that differs from the one derived from the product name needs a key:
        // for the product "Foo" that is "Foo Setup", without a product "Setup". An empty
        // description differs too and is written as an empty value.
        if (description != (product.empty() ? "Setup" : product + " Setup"))
            ini.put(vexa::nameOf(Setting::FileDescription), description);
        for (Setting setting : {Setting::OriginalFilename, Setting::InternalName})
            ini.put(vexa::nameOf(setting), identity.versionText(vexa::nameOf(setting)));
    }
    if (!identity.iconFile.empty()) ini.put(vexa::nameOf(Setting::Icon), names.icon);
    else if (identity.iconsInPackedSection)
        ini.notes.push_back("the icons are not shaped as vexapack build writes them from an .ico file; "
                            "setup.ini names no Icon");
}

}  // namespace

// Follows the order of settingsOf and puts the keys that name files next to the settings they
// belong to. names must be the ones the streams are extracted under, or the written keys point at
// files that do not exist.
SetupIni setupIniOf(vexa::ByteSource& source, const PayloadReport& report, const IdentityReadBack& identity,
                    const ExtractNames& names, const std::optional<std::string>& password,
                    const std::string& setupName) {
    const vexa::ConfigBlock& b = report.block;
    // True for any stream the walk listed, damaged and locked ones included.
    auto has = [&](const StreamId& id) {
        for (const StreamReport& stream : report.streams)
            if (stream.id == id) return true;
        return false;
    };
    IniText ini;
    ini.text = "; Written by vexapack extract from " + setupName +
               ". vexapack build makes the same setup.exe from it\r\n"
               "; with the same stub (the built-in one, or --stub naming the original setup.exe).\r\n[" +
               vexa::kSettingsSection + "]\r\n";
    const std::string key = vexa::nameOf(Setting::PackageFileName);
    const int codePage = setupCodePageOf(source, report);
    StoredTextDecoders decoders(codePage);
    // A copy of each setting, because decoding writes the text back into it. Numbers are not
    // decoded, and a code page of 0 stands for the one of the whole setup.
    for (SettingValue setting : settingsOf(source, report)) {
        if (!setting.number && !decoders.of(setting.codePage).decode(setting.text, setting.text))
            ini.notes.push_back(setting.key + ": holds bytes that code page " +
                                std::to_string(setting.codePage ? setting.codePage : codePage) +
                                (setting.codePage ? " (of its language)" : " (of its CharSet)") +
                                " does not read; setup.ini holds them as they stand");
        if (setting.key == key) {
            // PackageFile names the file on disk. PackageFileName follows only if the stored name
            // is a different one: a package stored and extracted as app.msi needs just
            // PackageFile=app.msi, while one extracted under the generic name gets both lines, so
            // that its stored name is kept.
            if (has(StreamId::package())) ini.put(vexa::nameOf(Setting::PackageFile), names.package);
            if (setting.text.empty() || (has(StreamId::package()) && setting.text == names.package)) continue;
        }
        if (info0(setting) && info0(setting)->setting == Setting::PrerequisiteFile) {
            // What follows the key's base name is the prerequisite's number. The line gives the
            // path of the extracted file instead of the stored name, since build has to find the
            // file there.
            const int number = std::stoi(setting.key.substr(std::strlen(vexa::nameOf(Setting::PrerequisiteFile))));
            ini.put(setting.key, names.nameOf(StreamId::prerequisite(number)));
            if (!names.prerequisites.count(number))
                ini.notes.push_back(setting.key + ": the stored name \"" + setting.text +
                                    "\" is no plain installer's name; it is written as " +
                                    names.nameOf(StreamId::prerequisite(number)));
            continue;
        }
        if (!isDefault(setting)) ini.put(setting.key, setting.text);
        // The block holds the password only in scrambled form, so the plain one comes from the
        // caller. It is written behind ExpectedFileSize even when that key itself is a default and
        // left out.
        if (setting.key == vexa::nameOf(Setting::ExpectedFileSize) && password && b.passwordLength() > 1)
            ini.put(vexa::nameOf(Setting::Password), *password);
        const vexa::KeyInfo* info = vexa::findKey(setting.key.c_str());
        // The number at the end of the language key is also that of its transform, so the key for
        // language 2 is followed by the TransformFile key with a 2.
        if (info && info->setting == Setting::Language) {
            const std::string number = setting.key.substr(std::string(info->name).size());
            ini.put(vexa::nameOf(Setting::TransformFile) + number,
                    streamFileName(StreamId::transform(std::stoi(number)), false));
        }
        // The file keys depend on settingsOf listing this setting, not on its value: isDefault
        // above only holds back the setting's own line.
        if (info && info->setting == Setting::RuntimeSizeDotNetUpdate)   // the last runtime key
            for (vexa::RuntimeKind kind : vexa::kRuntimeKinds)
                if (has(StreamId::ofRuntime(kind)))
                    ini.put(vexa::nameOf(vexa::runtimeSettingsOf(kind).file),
                            streamFileName(StreamId::ofRuntime(kind), false));
    }
    putIdentity(ini, identity, names);
    // The caption is rebuilt as prefix, fixed middle part and suffix. One without the middle part
    // cannot be expressed by the two keys, so it is noted.
    if (std::string(b.initCaption()).find(kCaptionMiddle) == std::string::npos)
        ini.notes.push_back("the caption \"" + storedTextForTerminal(decoders.of(0), b.initCaption()) + "\" lacks \"" +
                            kCaptionMiddle +
                            "\", which vexapack build always puts between VexaInitPrefix and VexaInitSuffix");
    if (!names.package.empty() && has(StreamId::package()) && names.package != b.packageFileName.c_str())
        ini.notes.push_back("the package's name \"" + storedTextForTerminal(decoders.of(0), b.packageFileName.c_str()) +
                            "\" is no plain file name; it is written as " + names.package);
    return {ini.text, ini.notes};
}

namespace {

// Gives exactly count bytes or, when they cannot be read, an empty vector, which then compares
// unequal to any expected content that is not empty.
std::vector<uint8_t> bytesAt(const std::string& file, int64_t offset, size_t count) {
    FileByteSource source(file);
    std::vector<uint8_t> bytes(count);
    if (!source.seekTo(offset) || !source.readExact(bytes.data(), static_cast<int32_t>(count))) bytes.clear();
    return bytes;
}

// The stub part of a packed file, its checksum field (which packing
// recomputes) blanked.
std::vector<uint8_t> stubPartOf(std::vector<uint8_t> prefix, const StubImage& stub) {
    const uint32_t field = checksumFieldOffset(stub);
    // The test also covers an empty prefix from a failed read, which is returned unchanged.
    if (field + 4 <= prefix.size()) std::fill(prefix.begin() + field, prefix.begin() + field + 4, 0);
    return prefix;
}

}  // namespace

namespace {

// Icon images and icon groups share one name, so that a changed icon is mentioned once.
const char* resourceName(const ResourceKey& type) {
    if (type == ResourceKey::number(kManifestType)) return "the manifest";
    if (type == ResourceKey::number(kVersionType)) return "the version resource";
    if (type == ResourceKey::number(kIconType) || type == ResourceKey::number(kGroupIconType)) return "the icons";
    return "another resource";
}

// Which of the original's resources come out otherwise from setup.ini.
std::string resourceDifference(const std::vector<Resource>& original, const std::vector<Resource>& again) {
    auto same = [](const Resource& a, const Resource& b) {
        return a.type == b.type && a.name == b.name && a.language == b.language && a.codePage == b.codePage &&
               a.data == b.data;
    };
    std::vector<std::string> differing;
    auto note = [&](const Resource& resource) {
        const std::string name = resourceName(resource.type);
        if (std::find(differing.begin(), differing.end(), name) == differing.end()) differing.push_back(name);
    };
    // The first pass finds resources of the original that are missing or changed, the second those
    // that only the rebuilt file has. A changed resource turns up in both, and note keeps its name
    // from being listed twice.
    for (const Resource& resource : original)
        if (std::none_of(again.begin(), again.end(), [&](const Resource& r) { return same(r, resource); }))
            note(resource);
    for (const Resource& resource : again)
        if (std::none_of(original.begin(), original.end(), [&](const Resource& r) { return same(r, resource); }))
            note(resource);
    std::string text;
    // Joins the names as "a", "a and b" or "a, b and c".
    for (size_t i = 0; i < differing.size(); ++i)
        text += (i == 0 ? "" : i + 1 == differing.size() ? " and " : ", ") + differing[i];
    return text;
}

}  // namespace

// Compares in steps, the block, the options record and then the head of the file, and the first
// difference decides the message. The result is true only when the head matches with one of the
// two stubs.
RebuildCheck checkRebuild(const std::filesystem::path& iniFile, const std::string& setupFile,
                          const PayloadReport& report, std::span<const uint8_t> builtInStub) {
    const std::string failed = utf8Of(iniFile) + " does not rebuild the same bytes: ";
    try {
        BuildPlan plan = readBuildPlan(iniFile);
        // Names in the version resource can depend on the output name, so the plan is prepared as
        // if it wrote a file of the original's name.
        plan.identity.outputName = utf8Of(pathFromUtf8(setupFile).filename());
        // The setup file serves as its own stub, as with --stub. The block and the record are
        // compared with this build whichever stub matches in the end.
        const PreparedSetup again = prepareSetup(plan, readStub(setupFile), setupFile);
        const std::vector<uint8_t> original = bytesAt(setupFile, report.section.rawOffset, again.block.size());
        if (again.fileSize != static_cast<uint64_t>(report.fileSize) || original != again.block)
            return {false, failed + "the configuration block differs from what vexapack build writes (another tool "
                                    "or version wrote it)"};
        const int64_t sectionEnd = int64_t{report.section.rawOffset} + report.section.rawSize;
        // The record closes the section, so it is found by counting back from the end: with a
        // section at 100000 of 900000 bytes, a record of 200 is read at 999800.
        const std::vector<uint8_t> record =
            bytesAt(setupFile, sectionEnd - static_cast<int64_t>(again.options.size()), again.options.size());
        if (record != again.options)
            return {false, failed + "the options record at the end of the payload differs from what vexapack build "
                                    "writes"};
        auto sameHead = [&](const PreparedSetup& built) {
            // Only the bytes from the file have their checksum blanked, so the two can match only
            // if the built prefix holds zeros in that field.
            return stubPartOf(bytesAt(setupFile, 0, built.stub.prefix.size()), built.stub) == built.stub.prefix;
        };
        // Tried first, because a match here means that the plain build command is enough. An empty
        // span means that there is no built-in stub to try.
        if (!builtInStub.empty()) {
            const std::vector<uint8_t> stubBytes(builtInStub.begin(), builtInStub.end());
            const PreparedSetup withBuiltIn =
                prepareSetup(plan, parseStub(stubBytes, "the built-in stub"), "the built-in stub");
            if (sameHead(withBuiltIn))
                return {true, "vexapack build " + utf8Of(iniFile) + " makes the same bytes again"};
        }
        if (sameHead(again))
            return {true, "vexapack build " + utf8Of(iniFile) + " makes the same bytes again with --stub " + setupFile +
                              (builtInStub.empty() ? "" : " (its stub is not the built-in one)")};
        // Neither stub gave the same head. Comparing the resources only serves to name the cause;
        // if they are all equal, the difference lies in the headers.
        const std::string resources = resourceDifference(readStubResources(readStub(setupFile), setupFile),
                                                         readStubResources(again.stub, setupFile));
        if (!resources.empty())
            return {false, failed + "vexapack build writes " + resources + " otherwise than " + setupFile +
                               " holds them (another tool or an older vexapack wrote them)"};
        return {false, failed + "the headers of " + setupFile +
                           " differ from what vexapack build writes, with the built-in stub as with --stub"};
    } catch (const std::exception& error) {
        // An exception from the steps above, such as one about a setup.ini that cannot be read,
        // counts as a failed check and does not reach the caller.
        return {false, failed + terminalText(error.what(), true)};   // it may quote a stored text
    }
}

}  // namespace vexapack
