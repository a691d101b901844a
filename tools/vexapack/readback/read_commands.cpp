// `vexapack inspect` and `vexapack extract`: reading packed launchers back.

#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>

#include "build/build_plan.h"
#include "build/payload_build.h"
#include "build/setup_settings.h"
#include "cli/command_line.h"
#include "cli/output_guard.h"
#include "file_io.h"
#include "format/setting_keys.h"
#include "pack_error.h"
#include "pe/signature_info.h"
#include "readback/inspect_json.h"
#include "readback/payload_walk.h"
#include "readback/setup_ini_writer.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

std::string hex(uint32_t value) {
    std::ostringstream text;
    // setw holds for the next item only, so it is set for this one value. Zero fill makes 0x1A2B
    // print as 00001a2b.
    text << std::hex << std::setw(8) << std::setfill('0') << value;
    return text.str();
}

// Each half of ms and ls is one part of the version: ms 0x00030001 with ls 0x000A0002 prints as
// 3.1.10.2.
std::string versionText(uint32_t ms, uint32_t ls) {
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

// Settings that an INI key gives are labelled with the key's name.
void printSettings(std::ostream& out, FileByteSource& source, const PayloadReport& report) {
    using vexa::Setting;
    const vexa::ConfigBlock& b = report.block;
    // Names are padded to 22 columns but never cut, so a longer name runs directly into its value.
    auto line = [&](const std::string& name, const std::string& value) {
        out << "  " << std::left << std::setw(22) << name << value << "\n";
    };
    // Adds the quotes and nothing else: stored bytes are printed undecoded and unescaped, unlike
    // in the JSON output.
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    line(vexa::nameOf(Setting::ProductName), quoted(b.ProductName()));
    line(vexa::nameOf(Setting::ProductCode), quoted(b.ProductCode.c_str()));
    line(vexa::nameOf(Setting::ProductVersion), quoted(b.ProductVersion.c_str()));
    line("packageFileName", quoted(b.packageFileName.c_str()));
    line(vexa::nameOf(Setting::TransformMSI), quoted(b.TransformMSI.c_str()));
    line(vexa::nameOf(Setting::PackageLocation), quoted(b.packageLocation.c_str()));
    // The size in brackets is that of the whole file, certificate table included. On a signed
    // setup the two numbers may differ without any problem being reported, because the walk
    // compares against the size before signing.
    line("expectedFileSize", std::to_string(b.expectedFileSize) + " (file: " + std::to_string(report.fileSize) + ")");
    line("signature", describeSignature(source, report.certificateTable, report.fileSize));
    line("requiredVersion", versionText(b.requiredVersionMS, b.requiredVersionLS));
    line("mode", b.dotNetMode ? ".NET Framework" : "Windows Installer");
    line(vexa::nameOf(Setting::DelayReboot), std::to_string(b.DelayReboot));
    line("password", b.passwordLength() > 1 ? "set (the payload is locked)" : "none");
    line(vexa::nameOf(Setting::CharFont), quoted(b.CharFont()));
    line(vexa::nameOf(Setting::CharSet), std::to_string(b.CharSet()));
    // The low seven bits are the size and the flag is tested separately, so a stored 0x89 gives
    // the size 9.
    line(vexa::nameOf(Setting::CharSize),
         std::to_string(b.CharSize() & 0x7F) +
             ((b.CharSize() & vexa::kAlwaysAskLanguageBit) ? " (always ask for the language)" : ""));
    line("initCaption", quoted(b.initCaption()));
    for (int i = 0; i < vexa::kMessagePartCount; ++i)
        line(vexa::nameOf(vexa::settingStoredIn(vexa::messageField(i))), quoted(b.messages[i].c_str()));
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds) {
        const vexa::RuntimeSource& runtime = b.runtime(kind);
        // A stored length of 0 or 1 holds no URL text, and the runtime then gets no line.
        if (b.length(vexa::lengthIndexOf(vexa::runtimeUrlField(kind))) > 1)
            line(vexa::nameOf(vexa::runtimeSettingsOf(kind).url),
                 quoted(runtime.url.c_str()) + " (" + std::to_string(runtime.downloadSize) + " bytes)");
    }
    const vexa::PayloadOptions options = optionsOf(source, report);
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds) {
        if (!options.hasPin(kind)) continue;
        // Within this loop the array hides the hex function above.
        char hex[2 * vexa::kSha256Size + 1];
        vexa::sha256Hex(options.pins[static_cast<int>(kind)], hex);
        line(vexa::nameOf(vexa::runtimeSettingsOf(kind).sha256), hex);
    }
    line(vexa::nameOf(Setting::InstallerExitCode), (options.flags & vexa::kPassInstallerExitCode) ? "1" : "0");
    // The flag has the opposite sense of the setting: when it is set, logging is off and Log
    // prints as 0.
    line(vexa::nameOf(Setting::Log), (options.flags & vexa::kNoRunLog) ? "0 (no log)" : "1");
    if (options.logFolder[0]) line(vexa::nameOf(Setting::LogFolder), quoted(options.logFolder));
    line(vexa::nameOf(Setting::VexaInitLangPrompt), quoted(report.languagePrompt));
    line(vexa::nameOf(Setting::VexaInitLangDefault), quoted(report.firstLanguage));
    // Numbered from 1, in step with the transforms: entry 0 is Language1 and belongs to transform
    // 1.
    for (size_t i = 0; i < report.furtherLanguages.size(); ++i)
        line(vexa::nameOf(Setting::Language) + std::to_string(i + 1), quoted(report.furtherLanguages[i]));
}

// The sizes here include the CRC trailer, while the JSON output gives the content alone. left and
// right stay in force until changed, so each row sets them again; setw has to be repeated for each
// column.
void printStreams(std::ostream& out, const PayloadReport& report) {
    out << "streams:\n  " << std::left << std::setw(16) << "kind" << std::right << std::setw(12) << "offset"
        << std::setw(12) << "size" << "  " << std::setw(10) << "CRC stored" << "  " << std::setw(12) << "CRC computed"
        << "  ok\n";
    for (const StreamReport& s : report.streams) {
        bool locked = s.status == StreamStatus::Locked;
        // For a locked stream the computed column shows a word, because the CRC field was never
        // filled. The stored CRC is printed for locked streams too.
        out << "  " << std::left << std::setw(16) << streamKindName(s.id) << std::right
            << std::setw(12) << s.offset << std::setw(12) << s.size << "  " << std::setw(10) << hex(s.storedCrc) << "  "
            << std::setw(12) << (locked ? "locked" : hex(s.computedCrc)) << "  "
            << (locked ? "locked" : s.status == StreamStatus::Ok ? "yes" : "NO") << "\n";
    }
}

// Reports what keeps the payload from being read; true when there is none.
bool readable(const std::string& file, const PayloadReport& report, CommandContext& context) {
    // A file without the section is an error and goes to the error stream. A launcher that uses an
    // .ini file beside it is a valid case, so its message goes to standard output. Both return
    // false, and the caller chooses the exit code: inspect treats the second case as success,
    // extract as failure.
    if (report.search == vexa::SectionSearch::NotFound) {
        context.err << "vexapack: " << file << ": no .VEXA section in its first 1,536 bytes (not a Vexa launcher)\n";
        return false;
    }
    if (report.search == vexa::SectionSearch::SideConfiguration) {
        context.out << file << ": no payload (" << report.section.rawSize
                    << "-byte .VEXA section); the launcher reads the .ini file beside it\n";
        return false;
    }
    return true;
}

int inspectAsJson(const std::string& file, const Arguments& arguments, CommandContext& context) {
    FileByteSource source(pathFromUtf8(file));
    DigestSink digests;
    // The digests are complete only once the walk has returned, so printJson has to come after it.
    PayloadReport report = walkPayload(source, passwordOf(arguments), &digests);
    printJson(context.out, file, source, report, digests.digests());
    // A launcher without a payload exits with success even though the JSON says "sound": false,
    // which matches the plain form of inspect.
    if (report.search == vexa::SectionSearch::SideConfiguration) return kCommandOk;
    // The section has to be tested as well, since a file where none was found has an empty problem
    // list and would pass as sound.
    return report.search == vexa::SectionSearch::Payload && report.sound() ? kCommandOk : kCommandFailed;
}

// Writes each stream under its name, through a temporary file that stays
// only when the stream's CRC matched.
class DirectorySink final : public StreamSink {
public:
    DirectorySink(const ExtractNames& names, const std::filesystem::path& setup, std::ostream& out, bool quiet)
        : names_(names), setup_(setup), out_(out), quiet_(quiet) {}

    void begin(const StreamReport& stream) override {
        // current_ is kept until end, which needs it for the message.
        current_ = names_.folder / names_.nameOf(stream.id);
        // Checked before the output is opened, so that a stream name that leads to the setup
        // itself cannot replace the file being read.
        refuseUnsafeOutput(current_, {{"the setup", setup_}});
        output_ = std::make_unique<PendingOutput>(current_);
    }
    void write(const uint8_t* data, size_t length) override { output_->write(data, length); }
    void end(const StreamReport& stream) override {
        // Only a matching CRC commits the file. In the other case the reset below discards the
        // pending output, so a damaged stream leaves no file under its final name. The path is
        // printed after the commit, so a listed file does exist.
        if (stream.status == StreamStatus::Ok) {
            output_->commit();
            if (!quiet_) out_ << utf8Of(current_) << "\n";
        }
        output_.reset();
    }

private:
    // A reference: the names have to outlive the sink, which extract ensures by declaring them
    // first.
    const ExtractNames& names_;
    std::filesystem::path setup_;
    std::ostream& out_;
    bool quiet_;
    std::filesystem::path current_;
    std::unique_ptr<PendingOutput> output_;
};

}  // namespace

int inspect(const Arguments& arguments, CommandContext& context) {
    const std::string& file = arguments.positional[0];
    if (arguments.has("json")) return inspectAsJson(file, arguments, context);
    FileByteSource source(pathFromUtf8(file));
    PayloadReport report = walkPayload(source, passwordOf(arguments));
    // readable has already printed the reason, so only the exit code is left to choose.
    if (!readable(file, report, context))
        return report.search == vexa::SectionSearch::SideConfiguration ? kCommandOk : kCommandFailed;
    context.out << file << ": payload at offset " << report.section.rawOffset << ", " << report.section.rawSize
                << " raw bytes\n";
    // With an unreadable block there are no settings or streams to show. The problem lines below
    // still run and say why.
    if (report.blockReadable) {
        printSettings(context.out, source, report);
        printStreams(context.out, report);
    }
    // Only a remark. Locked streams add no problem, so the exit code can still be success without
    // the password; a wrong password does add one and fails.
    if (report.password == PasswordCheck::NotGiven)
        context.out << "the package and transforms are locked; give --password to check them\n";
    for (const std::string& problem : report.problems) context.err << "vexapack: " << file << ": " << problem << "\n";
    return report.sound() ? kCommandOk : kCommandFailed;
}

int extract(const Arguments& arguments, CommandContext& context) {
    const std::string& file = arguments.positional[0];
    const std::filesystem::path folder = pathFromUtf8(arguments.positional[1]);
    const bool quiet = arguments.has("quiet");
    // Kept in a variable because both walks take it by reference.
    std::optional<std::string> password = passwordOf(arguments);
    FileByteSource probe(pathFromUtf8(file));
    // A first walk without a sink finds out whether the block can be read and the password fits,
    // before anything is written. Its report also supplies the file names.
    PayloadReport first = walkPayload(probe, password);
    if (!readable(file, first, context)) return kCommandFailed;
    if (!first.blockReadable) throw PackError(file + ": the configuration block is unreadable or corrupt");
    if (first.password == PasswordCheck::NotGiven)
        throw PackError(file + ": the payload is locked; give its password with --password or --password-file "
                               "(the setup.ini written then holds it, so that build locks the setup alike)");
    // The walk lists this as a problem too, but stopping here comes before the folder is created
    // and before any runtime stream is written.
    if (first.password == PasswordCheck::Wrong) throw PackError(file + ": the password does not match");
    // Made only after the checks above, so a refused setup leaves no new folder behind.
    std::filesystem::create_directories(folder);
    const ExtractNames names = extractNames(folder, first);
    // Opened anew so that the second walk does not start from the position where the first one
    // ended.
    FileByteSource source(pathFromUtf8(file));
    DirectorySink sink(names, pathFromUtf8(file), context.out, quiet);
    PayloadReport report = walkPayload(source, password, &sink);
    for (const std::string& problem : report.problems) context.err << "vexapack: " << file << ": " << problem << "\n";
    // Streams whose CRC matched are already committed and stay in the folder. setup.ini is not
    // written, so a partial extraction does not come with settings that suggest a complete one.
    if (!report.sound()) return kCommandFailed;

    const SetupIni ini = setupIniOf(source, report, names, password, file);
    const std::filesystem::path iniFile = folder / "setup.ini";
    // The folder may be the one that holds the setup, so this output gets the same check as the
    // streams.
    refuseUnsafeOutput(iniFile, {{"the setup", pathFromUtf8(file)}});
    PendingOutput output(iniFile);
    // Written to the pending output first; setup.ini takes its final name only with the commit.
    output.write(ini.text.data(), ini.text.size());
    output.commit();
    if (!quiet) context.out << utf8Of(iniFile) << "\n";
    for (const std::string& note : ini.notes) context.err << "vexapack: note: " << note << "\n";
    // What keeps the round trip from working is said even with -q.
    const RebuildCheck rebuild = checkRebuild(iniFile, file, first, context.builtInStub);
    // A difference is reported even with quiet, a match only without it. Neither changes the exit
    // code, since the extraction itself has succeeded.
    if (!rebuild.same || !quiet) context.err << "vexapack: note: " << rebuild.note << "\n";
    return kCommandOk;
}

}  // namespace vexapack
