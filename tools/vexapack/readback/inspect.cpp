// `vexapack inspect`: a packed launcher's settings and streams, as text or JSON.

#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "pack/build_plan.h"
#include "readback/setup_settings.h"
#include "file_io.h"
#include "format/setting_keys.h"
#include "pe/identity_readback.h"
#include "pe/signature_info.h"
#include "readback/inspect.h"
#include "readback/inspect_json.h"
#include "readback/payload_walk.h"
#include "readback/terminal_text.h"
#include "text/code_page.h"
#include "text/stored_text.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

// Eight digits with leading zeros, so 0x1f gives "0000001f". The stream of its own keeps the hex
// base and the fill character from sticking to the caller's output.
std::string hex(uint32_t value) {
    std::ostringstream text;
    text << std::hex << std::setw(8) << std::setfill('0') << value;
    return text.str();
}

// A name and its value in two columns; a name as wide as the first column
// or wider keeps a blank before its value.
void printLine(std::ostream& out, const std::string& name, const std::string& value) {
    constexpr size_t kNameColumn = 22;
    out << "  " << std::left << std::setw(kNameColumn) << name << (name.size() >= kNameColumn ? " " : "") << value
        << "\n";
}

std::string versionText(uint32_t ms, uint32_t ls) {
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

// Settings that an INI key gives are labelled with the key's name; stored
// texts are decoded from the setup's code page and escaped for a terminal.
void printSettings(std::ostream& out, FileByteSource& source, const PayloadReport& report) {
    using vexa::Setting;
    const vexa::ConfigBlock& b = report.block;
    auto line = [&](const std::string& name, const std::string& value) { printLine(out, name, value); };
    const int codePage = setupCodePageOf(source, report);
    StoredTextDecoder decoder(codePage);
    auto quoted = [&](const std::string& stored) { return "\"" + storedTextForTerminal(decoder, stored) + "\""; };
    line(vexa::nameOf(Setting::ProductName), quoted(b.ProductName()));
    line(vexa::nameOf(Setting::ProductCode), quoted(b.productCode.c_str()));
    line(vexa::nameOf(Setting::ProductVersion), quoted(b.productVersion.c_str()));
    line("packageFileName", quoted(b.packageFileName.c_str()));
    line(vexa::nameOf(Setting::TransformMSI), quoted(b.transformMSI.c_str()));
    line(vexa::nameOf(Setting::PackageLocation), quoted(b.packageLocation.c_str()));
    line("expectedFileSize", std::to_string(b.expectedFileSize) + " (file: " + std::to_string(report.fileSize) + ")");
    line("requiredVersion", versionText(b.requiredVersionMS, b.requiredVersionLS));
    line("mode", b.dotNetMode ? ".NET Framework" : "Windows Installer");
    line(vexa::nameOf(Setting::DelayReboot), std::to_string(b.delayReboot));
    line("password", b.passwordLength() > 1 ? "set (the payload is locked)" : "none");
    line(vexa::nameOf(Setting::CharFont), quoted(b.CharFont()));
    line(vexa::nameOf(Setting::CharSet), std::to_string(b.CharSet()));
    line(vexa::nameOf(Setting::CharSize),
         std::to_string(b.CharSize() & 0x7F) +
             ((b.CharSize() & vexa::kAlwaysAskLanguageBit) ? " (always ask for the language)" : ""));
    line("initCaption", quoted(b.initCaption()));
    for (int i = 0; i < vexa::kMessagePartCount; ++i)
        line(vexa::nameOf(vexa::settingStoredIn(vexa::messageField(i))), quoted(b.messages[i].c_str()));
    StoredTextDecoders decoders(codePage);
    const std::vector<SettingValue> settings = settingsOf(source, report);
    for (const SettingValue& setting : settings) {
        const vexa::KeyInfo* key = vexa::findKey(setting.key.c_str());
        if (key->store != vexa::KeyStore::LauncherText) continue;
        line(setting.key, "\"" + storedTextForTerminal(decoders.of(setting.codePage), setting.text) + "\"");
    }
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds) {
        const vexa::RuntimeSource& runtime = b.runtime(kind);
        if (b.length(vexa::lengthIndexOf(vexa::runtimeUrlField(kind))) > 1)
            line(vexa::nameOf(vexa::runtimeSettingsOf(kind).url),
                 quoted(runtime.url.c_str()) + " (" + std::to_string(runtime.downloadSize) + " bytes)");
    }
    // The options record's keys: every flag, the fields that are set.
    for (const SettingValue& setting : settings) {
        const vexa::KeyInfo* key = vexa::findKey(setting.key.c_str());
        if (key->store == vexa::KeyStore::OptionFlag)
            line(setting.key, setting.text + (key->setting == Setting::Log && setting.text == "0" ? " (no log)" : ""));
        else if (key->store == vexa::KeyStore::OptionField && !setting.text.empty())
            line(setting.key, key->kind == vexa::KeyKind::Sha256 ? setting.text : quoted(setting.text));
    }
    // The prerequisites, entry by entry; a packed one's File is the name it is given.
    for (int n = 1;; ++n) {
        bool any = false;
        for (const SettingValue& setting : settings) {
            const vexa::KeyInfo* key = vexa::findKey(setting.key.c_str());
            if (key->store != vexa::KeyStore::Prerequisite || setting.key != key->name + std::to_string(n)) continue;
            any = true;
            line(setting.key, quoted(setting.text));
        }
        if (!any) break;
    }
    line(vexa::nameOf(Setting::VexaInitLangPrompt), quoted(report.languagePrompt));
    // Each entry in the code page it is stored in (its first LANGID's, in a
    // setup that says so).
    for (const SettingValue& setting : settings) {
        const vexa::KeyInfo* key = vexa::findKey(setting.key.c_str());
        if (key->setting != Setting::VexaInitLangDefault && key->setting != Setting::Language) continue;
        line(setting.key, "\"" + storedTextForTerminal(decoders.of(setting.codePage), setting.text) + "\"");
    }
}

std::string languageList(const IdentityReadBack& identity) {
    std::string text;
    for (size_t i = 0; i < identity.translations.size(); ++i) {
        char entry[48];
        // Gives the LANGID in hex and decimal, then its code page, as in "0407 (1031, code page
        // 1200)". Entries after the first start with a comma.
        std::snprintf(entry, sizeof entry, "%s%04X (%u, code page %u)", i ? ", " : "",
                      static_cast<unsigned>(identity.translations[i]), static_cast<unsigned>(identity.translations[i]),
                      static_cast<unsigned>(identity.translationCodePages[i]));
        text += entry;
    }
    return text;
}

// What build wrote into the resources.
void printIdentity(std::ostream& out, const IdentityReadBack& identity) {
    using vexa::Setting;
    auto line = [&](const std::string& name, const std::string& value) { printLine(out, name, value); };
    if (!identity.readable) {
        line("resources", "unreadable: " + terminalText(identity.fault, true));
        return;
    }
    line(vexa::nameOf(Setting::ExecutionLevel),
         identity.manifestLevel.empty() ? "none (no manifest of vexapack)"
                                        : terminalText(identity.manifestLevel, true) +
                                              (identity.level ? "" : " (a manifest vexapack does not write)"));
    if (identity.hasVersion) {
        for (Setting setting : {Setting::CompanyName, Setting::FileDescription, Setting::LegalCopyright,
                                Setting::OriginalFilename, Setting::InternalName})
            line(vexa::nameOf(setting), "\"" + terminalText(identity.versionText(vexa::nameOf(setting)), true) + "\"");
        line("versionLanguages", languageList(identity));
    } else {
        line("versionResource", "none");
    }
    line(vexa::nameOf(Setting::Icon), !identity.iconFile.empty()        ? "the author's (extract writes it as icon.ico)"
                                      : identity.iconsInPackedSection ? "not the launcher's own"
                                                                      : "the launcher's own");
}

void printStreams(std::ostream& out, const PayloadReport& report) {
    out << "streams:\n  " << std::left << std::setw(16) << "kind" << std::right << std::setw(12) << "offset"
        << std::setw(12) << "size" << "  " << std::setw(10) << "CRC stored" << "  " << std::setw(12) << "CRC computed"
        << "  ok\n";
    for (const StreamReport& s : report.streams) {
        // A locked stream could not be checked, so it shows "locked" in place of a computed CRC
        // and of yes or no. Every other status except Ok prints NO.
        bool locked = s.status == StreamStatus::Locked;
        out << "  " << std::left << std::setw(16) << streamKindName(s.id) << std::right
            << std::setw(12) << s.offset << std::setw(12) << contentSize(s) << "  " << std::setw(10) << hex(s.storedCrc) << "  "
            << std::setw(12) << (locked ? "locked" : hex(s.computedCrc)) << "  "
            << (locked ? "locked" : s.status == StreamStatus::Ok ? "yes" : "NO") << "\n";
    }
}

bool inspectAsJson(const std::string& file, const std::optional<std::string>& password, std::ostream& out) {
    FileByteSource source(pathFromUtf8(file));
    DigestSink digests;
    PayloadReport report = walkPayload(source, password, &digests);
    const IdentityReadBack identity = report.search == vexa::SectionSearch::Payload
                                          ? readIdentityBack(pathFromUtf8(file))
                                          : IdentityReadBack{};
    printJson(out, file, source, report, digests.digests(), identity);
    if (report.search == vexa::SectionSearch::SideConfiguration) return true;
    return report.search == vexa::SectionSearch::Payload && report.sound();
}

}  // namespace

// Reports what keeps the payload from being read; true when there is none.
bool readable(const std::string& file, const PayloadReport& report, std::ostream& out, std::ostream& err) {
    if (report.search == vexa::SectionSearch::NotFound) {
        err << "vexapack: " << file << ": no .VEXA section in its first 1,536 bytes (not a Vexa launcher)\n";
        return false;
    }
    if (report.search == vexa::SectionSearch::SideConfiguration) {
        out << file << ": no payload (" << report.section.rawSize
                    << "-byte .VEXA section); the launcher reads the .ini file beside it\n";
        return false;
    }
    return true;
}

bool inspectSetup(const std::string& file, const std::optional<std::string>& password, bool json, std::ostream& out,
                  std::ostream& err) {
    if (json) return inspectAsJson(file, password, out);
    FileByteSource source(pathFromUtf8(file));
    PayloadReport report = walkPayload(source, password);
    if (!readable(file, report, out, err)) return report.search == vexa::SectionSearch::SideConfiguration;
    out << file << ": payload at offset " << report.section.rawOffset << ", " << report.section.rawSize
                << " raw bytes\n";
    out << "  " << std::left << std::setw(22) << "signature"
                << terminalText(describeSignature(signatureOf(source, report.certificateTable, report.fileSize),
                                                  report.fileSize),
                                true)   // the signer's subject is the certificate's text
                << "\n";
    if (report.blockReadable) {
        printSettings(out, source, report);
        printIdentity(out, readIdentityBack(pathFromUtf8(file)));
        printStreams(out, report);
    }
    if (report.password == PasswordCheck::NotGiven)
        out << "the package and transforms are locked; give --password to check them\n";
    for (const std::string& problem : report.problems) err << "vexapack: " << file << ": " << problem << "\n";
    return report.sound();
}

}  // namespace vexapack
