#include "readback/inspect_json.h"

#include <cstdio>
#include <ostream>

#include "readback/setup_settings.h"
#include "format/setting_keys.h"
#include "pe/signature_info.h"
#include "text/code_page.h"
#include "text/ini_file.h"
#include "text/stored_text.h"
#include "text/unicode.h"

namespace vexapack {

namespace {

// Eight digits and the terminating zero fill the nine characters exactly. Leading zeros are kept,
// so 0x1A2B becomes "00001a2b".
std::string hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

const char* kindOf(const StreamId& id) {
    switch (id.kind) {
        case StreamKind::Package: return "package";
        case StreamKind::Transform: return "transform";
        case StreamKind::Prerequisite: return "prerequisite";
        case StreamKind::Runtime: break;
    }
    switch (id.runtime) {
        case vexa::RuntimeKind::Runtime9X: return "runtime-9x";
        case vexa::RuntimeKind::RuntimeNT: return "runtime-nt";
        case vexa::RuntimeKind::RuntimeDotNet: return "runtime-dotnet";
        case vexa::RuntimeKind::RuntimeDotNetUpdate: return "runtime-dotnet-update";
    }
    return "stream";
}

const char* statusOf(StreamStatus status) {
    switch (status) {
        case StreamStatus::Ok: return "ok";
        case StreamStatus::Damaged: return "damaged";
        case StreamStatus::Locked: return "locked";
    }
    // A value outside the enumeration counts as damaged, so that it cannot pass for a good stream.
    return "damaged";
}

const char* passwordOf(PasswordCheck check) {
    switch (check) {
        case PasswordCheck::NotLocked: return "none";
        case PasswordCheck::NotGiven: return "not-given";
        case PasswordCheck::Matches: return "matches";
        case PasswordCheck::Wrong: return "wrong";
    }
    return "none";
}

const char* sectionOf(vexa::SectionSearch search) {
    switch (search) {
        case vexa::SectionSearch::Payload: return "payload";
        case vexa::SectionSearch::SideConfiguration: return "side-configuration";
        case vexa::SectionSearch::NotFound: break;
    }
    return "none";
}

void printStream(std::ostream& out, const StreamReport& s, const std::map<int64_t, std::string>& digests) {
    // A locked stream was skipped without being descrambled, so its computedCrc is still the
    // initial 0. It is written as null to keep that 0 from being taken for a real checksum; the
    // stored CRC is known either way.
    const bool locked = s.status == StreamStatus::Locked;
    auto digest = digests.find(s.offset);
    // The JSON size leaves the CRC trailer out, whereas the table of the plain inspect output
    // shows the size with it.
    const int64_t content = contentSize(s);
    out << "    {\"kind\": \"" << kindOf(s.id) << "\", \"number\": " << s.id.transformNumber
        << ", \"offset\": " << s.offset << ", \"size\": " << content << ", \"storedCrc32\": \"" << hex8(s.storedCrc)
        << "\", \"computedCrc32\": " << (locked ? "null" : "\"" + hex8(s.computedCrc) + "\"")
        << ", \"sha256\": " << (digest == digests.end() ? "null" : "\"" + digest->second + "\"")
        << ", \"status\": \"" << statusOf(s.status) << "\"}";
}

// Runs for every search result, with or without a payload, so the signature object is present in
// each report.
void printSignature(std::ostream& out, vexa::ByteSource& source, const PayloadReport& report) {
    const SignatureInfo signature = signatureOf(source, report.certificateTable, report.fileSize);
    out << ",\n  \"signature\": {\"state\": \"" << signatureStateName(signature.state)
        << "\", \"signed\": " << (signature.isSigned() ? "true" : "false")
        << ", \"signer\": " << (signature.signer.empty() ? "null" : jsonString(signature.signer))
        << ", \"certificateTableOffset\": " << signature.table.offset
        << ", \"certificateTableSize\": " << signature.table.size << "}";
}

// The flag decides, not the text: a version text that is present but empty prints as "", a missing
// one as null.
std::string textOrNull(bool present, const std::string& text) { return present ? jsonString(text) : "null"; }

void printResources(std::ostream& out, const IdentityReadBack& identity) {
    using vexa::Setting;
    out << ",\n  \"resources\": {\"readable\": " << (identity.readable ? "true" : "false");
    // The fault is added only when the resources could not be read. The other fields follow in
    // both cases, so a script finds the same keys.
    if (!identity.readable) out << ", \"fault\": " << jsonString(identity.fault);
    out << ", " << jsonString(vexa::nameOf(Setting::ExecutionLevel)) << ": "
        << textOrNull(!identity.manifestLevel.empty(), identity.manifestLevel)
        << ", \"manifestWrittenByVexapack\": " << (identity.level ? "true" : "false");
    for (Setting setting : {Setting::CompanyName, Setting::FileDescription, Setting::LegalCopyright,
                            Setting::OriginalFilename, Setting::InternalName}) {
        const std::string key = vexa::nameOf(setting);
        out << ", " << jsonString(key) << ": " << textOrNull(identity.hasVersionText(key), identity.versionText(key));
    }
    // An icon file named by the read-back wins and gives "author". Without one, icons found in the
    // packed section give "other", and otherwise the icon counts as the launcher's.
    out << ", \"Icon\": \""
        << (!identity.iconFile.empty() ? "author" : identity.iconsInPackedSection ? "other" : "launcher")
        << "\", \"versionLanguages\": [";
    // translations and translationCodePages are parallel lists: entry i of both describes one
    // language, so both need the same length.
    for (size_t i = 0; i < identity.translations.size(); ++i)
        out << (i ? ", " : "") << "{\"language\": " << identity.translations[i]
            << ", \"codePage\": " << identity.translationCodePages[i] << "}";
    out << "]}";
}

// Why the file is not sound beside the damage the walk found.
std::vector<std::string> problemsOf(const PayloadReport& report) {
    // The walk returns early for these two search results and adds no problem of its own, so the
    // reason has to be supplied here. It stands ahead of whatever the walk recorded.
    std::vector<std::string> problems;
    if (report.search == vexa::SectionSearch::NotFound)
        problems.push_back("no .VEXA section in its first 1,536 bytes (not a Vexa launcher)");
    if (report.search == vexa::SectionSearch::SideConfiguration)
        problems.push_back("no payload (" + std::to_string(report.section.rawSize) +
                           "-byte .VEXA section); the launcher reads the .ini file beside it");
    problems.insert(problems.end(), report.problems.begin(), report.problems.end());
    return problems;
}

}  // namespace

void DigestSink::begin(const StreamReport&) { running_.emplace(); }

// running_ holds a hash only between begin and end, and it is dereferenced unchecked here and in
// end. Calls must therefore come as begin, any number of writes, then end.
void DigestSink::write(const uint8_t* data, size_t length) { running_->add(data, length); }

void DigestSink::end(const StreamReport& stream) {
    uint8_t digest[vexa::kSha256Size];
    running_->finish(digest);
    // Two hex digits for each digest byte and the terminating zero.
    char hex[2 * vexa::kSha256Size + 1];
    vexa::sha256Hex(digest, hex);
    // Stored whatever the stream's status is. The offset is unique because streams of size 0 are
    // never reported and the others follow one another in the file.
    digests_[stream.offset] = hex;
    running_.reset();
}

std::string jsonString(const std::string& text) {
    const bool utf8 = isUtf8(text);
    std::string out = "\"";
    for (char c : text) {
        // Plain char may be signed. Without the cast, byte E9 would be negative, fall below 0x20
        // and be formatted with its sign bits.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || (byte >= 0x80 && !utf8)) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void printJson(std::ostream& out, const std::string& file, vexa::ByteSource& source, const PayloadReport& report,
               const std::map<int64_t, std::string>& digests, const IdentityReadBack& identity) {
    const bool payload = report.search == vexa::SectionSearch::Payload;
    const vexa::ConfigBlock& b = report.block;
    out << "{\n  \"file\": " << jsonString(file) << ",\n  \"fileSize\": " << report.fileSize
        << ",\n  \"section\": \"" << sectionOf(report.search) << "\",\n  \"payloadOffset\": "
        << (report.search == vexa::SectionSearch::NotFound ? 0 : report.section.rawOffset)
        << ",\n  \"payloadRawSize\": " << (report.search == vexa::SectionSearch::NotFound ? 0 : report.section.rawSize);
    printSignature(out, source, report);
    if (payload) printResources(out, identity);
    out << ",\n  \"blockReadable\": " << (report.blockReadable ? "true" : "false");
    if (report.blockReadable) {
        // Every text in UTF-8, read in the code page it is stored in.
        StoredTextDecoders decoders(setupCodePageOf(source, report));
        std::string shownCaption = b.initCaption();
        decoders.of(0).decode(shownCaption, shownCaption);
        out << ",\n  \"locked\": " << (b.passwordLength() > 1 ? "true" : "false") << ",\n  \"password\": \""
            << passwordOf(report.password) << "\",\n  \"runtimeMode\": \""
            << (b.dotNetMode ? "dotnet" : "windows-installer") << "\",\n  \"expectedFileSize\": " << b.expectedFileSize
            << ",\n  \"initCaption\": " << jsonString(shownCaption) << ",\n  \"settings\": {";
        std::vector<SettingValue> settings = settingsOf(source, report);
        for (SettingValue& setting : settings)
            if (!setting.number) decoders.of(setting.codePage).decode(setting.text, setting.text);   // else byte by byte, below
        for (size_t i = 0; i < settings.size(); ++i)
            out << (i ? ",\n    " : "\n    ") << jsonString(settings[i].key) << ": "
                << (settings[i].number ? settings[i].text : jsonString(settings[i].text));
        out << "\n  },\n  \"streams\": [";
        for (size_t i = 0; i < report.streams.size(); ++i) {
            out << (i ? ",\n" : "\n");
            printStream(out, report.streams[i], digests);
        }
        out << "\n  ]";
    }
    const std::vector<std::string> problems = problemsOf(report);
    out << ",\n  \"problems\": [";
    for (size_t i = 0; i < problems.size(); ++i) out << (i ? ", " : "") << jsonString(problems[i]);
    out << "],\n  \"sound\": " << (payload && report.sound() ? "true" : "false") << "\n}\n";
}

}  // namespace vexapack
