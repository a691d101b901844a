#include "pack/build_plan.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "pack/plan_reader.h"
#include "pack_error.h"
#include "text/code_page.h"
#include "text/utf8_path.h"

namespace vexapack {

using vexa::RuntimeKind;
using vexa::Setting;

std::string keyName(Setting setting) { return vexa::nameOf(setting); }

std::string numbered(Setting setting, size_t number) { return keyName(setting) + std::to_string(number); }

bool startsWithHttp(const std::string& text) { return lowerCase(text.substr(0, 7)) == "http://"; }
bool startsWithHttps(const std::string& text) { return lowerCase(text.substr(0, 8)) == "https://"; }

// A Number or Flag key: its default when missing or empty, else a whole
// number in the key's range.
int64_t integerValue(const IniSection& ini, Setting setting) {
    const vexa::KeyInfo& info = vexa::keyOf(setting);
    const std::string key = info.name;
    const int64_t low = info.low, high = info.high;
    auto text = ini.value(key);
    if (!text || text->empty()) return info.numberDefault;
    const char* begin = text->c_str();
    char* end = nullptr;
    long long value = std::strtoll(begin, &end, 10);
    if (end == begin || *end != '\0' || value < low || value > high) {
        if (info.kind == vexa::KeyKind::Flag && low == 0 && high == 1)
            throw PackError(key + ": \"" + *text + "\" is not 0 or 1");
        throw PackError(key + ": \"" + *text + "\" is not a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
    }
    return value;
}

BuildPlan PlanReader::read() {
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
    readPrerequisites();
    readLauncherTexts();
    readIdentity();
    readOptions();
    warnAboutKeys();
    return std::move(plan_);
}

void PlanReader::readCodePage() {
    const int64_t named = number(Setting::CodePage);
    if (named != 0 && !isKnownCodePage(static_cast<int>(named)))
        throw PackError(keyName(Setting::CodePage) + ": " + std::to_string(named) +
                        " is not a code page that vexapack converts to (" + knownCodePages() + ")");
    codePage_ = named != 0 ? static_cast<int>(named) : codePageOfCharSet(static_cast<int>(number(Setting::CharSet)));
    // The launcher knows the CharSet's code page; one named apart it is told.
    plan_.options.textCodePage = static_cast<uint16_t>(named);
}

std::filesystem::path PlanReader::existingFile(const std::string& key, const std::string& value) {
    std::filesystem::path path = base_ / pathFromUtf8(value);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw PackError(key + ": " + utf8Of(path) + ": no such file");
    return path;
}

void PlanReader::addStream(const StreamId& id, const std::string& key, const std::string& value) {
    StreamFile stream;
    stream.id = id;
    stream.key = key;
    stream.path = existingFile(key, value);
    stream.contentSize = std::filesystem::file_size(stream.path);
    if (stream.contentSize > uint64_t{std::numeric_limits<int32_t>::max()} - vexa::kStreamTrailerSize)
        throw PackError(key + ": " + utf8Of(stream.path) +
                        ": too large; the launcher reads sizes as 32-bit signed numbers");
    plan_.streams.push_back(stream);
}

int32_t PlanReader::streamSize(const StreamId& id) const {
    for (const StreamFile& stream : plan_.streams)
        if (stream.id == id) return static_cast<int32_t>(stream.contentSize + vexa::kStreamTrailerSize);
    return 0;
}

BuildPlan planFromSection(const IniSection& section, const std::filesystem::path& baseFolder,
                          const std::filesystem::path& pinFrom) {
    return PlanReader(section, baseFolder, pinFrom).read();
}

// Messages of the plan begin with the key at fault ("CmdLine: ...", "A, B:
// ..."); the first key that the file holds gives the line, and keys named
// later in the text stand in for a missing one ("TransformFile2: missing;
// Language2 needs ...").
int lineOf(const IniSection& ini, const std::string& message) {
    const std::string lead = message.substr(0, message.find(": "));
    if (ini.line(lead) > 0) return ini.line(lead);
    std::vector<std::string> words;
    std::string word;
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
    BuildPlan plan;
    try {
        plan = planFromSection(section, iniFile.parent_path(), pinFrom);
        serializeBlock(plan.block);   // a text that does not fit is the INI's fault: say where
    } catch (const PackError& error) {
        throw IniError(section.whereLine(lineOf(section, error.what())) + ": " + error.what());
    }
    for (StreamFile& stream : plan.streams) stream.key = section.where(stream.key) + ": " + stream.key;
    for (const IniNote& note : section.notes())
        plan.diagnostics.push_back({section.whereLine(note.line), note.line, note.text});
    for (const std::string& warning : plan.warnings) {
        const int line = lineOf(section, warning);
        plan.diagnostics.push_back({section.whereLine(line), line, warning});
    }
    std::stable_sort(plan.diagnostics.begin(), plan.diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    return plan;
}

std::string streamKindName(const StreamId& stream) {
    switch (stream.kind) {
        case StreamKind::Runtime: break;
        case StreamKind::Package: return "package";
        case StreamKind::Transform: return "transform " + std::to_string(stream.transformNumber);
        case StreamKind::Prerequisite: return "prerequisite " + std::to_string(stream.transformNumber);
    }
    switch (stream.runtime) {
        case RuntimeKind::Runtime9X: return "runtime 9x";
        case RuntimeKind::RuntimeNT: return "runtime NT";
        case RuntimeKind::RuntimeDotNet: return ".NET Framework";
        case RuntimeKind::RuntimeDotNetUpdate: return ".NET update";
    }
    return "stream";
}

std::string streamFileName(const StreamId& stream, bool packageIsTransform) {
    switch (stream.kind) {
        case StreamKind::Runtime: break;
        case StreamKind::Package: return packageIsTransform ? "package.mst" : "package.msi";
        case StreamKind::Transform: return "transform-" + std::to_string(stream.transformNumber) + ".mst";
        case StreamKind::Prerequisite: return "prerequisite-" + std::to_string(stream.transformNumber);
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
