/*
 * Turns a command line into one of three actions and an exit code. runCommand parses the options
 * into Arguments and hands them with the CommandContext to build, inspect or extract. Each of
 * these checks its own number of positional arguments and signals misuse by throwing PackError,
 * which runCommand catches. Results go to context.out; warnings, errors and progress go to
 * context.err. Inspect and extract share walkPayload: inspect walks the file once and prints the
 * report, extract walks it once to vet it and again with a DirectorySink that writes the streams.
 */
#include "commands.h"

#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "build_plan.h"
#include "file_io.h"
#include "pack_error.h"
#include "payload_build.h"
#include "payload_walk.h"
#include "signature_info.h"
#include "format/setting_keys.h"

namespace vexapack {

namespace {

// Goes to the error stream with kCommandUsage when the command is missing or unknown, and to the
// output with kCommandOk when help was asked for. The options named here must match those that
// parseArguments accepts.
const char kUsage[] =
    "usage: vexapack build SETUP.ini -o setup.exe [--stub STUB.exe]\n"
    "       vexapack inspect setup.exe [--password P | --password-file F]\n"
    "       vexapack extract setup.exe DIR [--password P | --password-file F]\n"
    "       vexapack --help | vexapack build --help\n"
    "\n"
    "  build    packs the setup that section [VexaInstaller] of SETUP.ini describes into a copy of the\n"
    "           launcher stub (default: setup.exe beside vexapack, else out/setup.exe)\n"
    "  inspect  prints the settings and the streams of a packed setup.exe and checks every CRC-32;\n"
    "           exits with 1 when a stream is damaged, the size is wrong or the password does not match\n"
    "  extract  writes the streams of a packed setup.exe into DIR (package.msi, transform-1.mst,\n"
    "           runtime-nt.exe, ...); a damaged stream is not written\n"
    "\n"
    "A password on the command line is visible to other users of the machine; --password-file reads\n"
    "it from the first line of a file instead.\n";

// describeKeys() is printed straight after this text, so it has to end with the heading and its
// line break.
const char kBuildHelp[] =
    "usage: vexapack build SETUP.ini -o setup.exe [--stub STUB.exe]\n"
    "\n"
    "Reads section [VexaInstaller] of SETUP.ini: the keys of the launcher's side configuration file plus\n"
    "the authoring keys below. Paths are relative to the folder of SETUP.ini. The output is written\n"
    "under a temporary name and appears only when it is complete; on any error nothing is left behind.\n"
    "Texts are stored with one length byte: at most 254 bytes each, 127 for ProductCode and\n"
    "ProductVersion. The packed file must stay below 2 GiB (the launcher uses 32-bit signed offsets).\n"
    "\n"
    "Signing: sign the built file (osslsigncode sign or signtool sign), then check it with vexapack\n"
    "inspect. The launcher's size check (ExpectedFileSize=1) does not count the appended signature;\n"
    "bytes added behind it still fail the check.\n"
    "\n"
    "Keys:\n";

const char kInspectHelp[] =
    "usage: vexapack inspect setup.exe [--password P | --password-file F]\n"
    "Prints the settings and a table of the streams (kind, offset, size, CRC stored, CRC computed, ok).\n"
    "The package and transforms of a locked setup are checked only with the password.\n";

const char kExtractHelp[] =
    "usage: vexapack extract setup.exe DIR [--password P | --password-file F]\n"
    "Writes every sound stream into DIR; a locked setup needs its password.\n";

// One set of options serves all three commands. An optional without a value means that the option
// was not given, which differs from one given as an empty text.
struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> output, stub, password, passwordFile;
    bool help = false;
};

// Options and positional arguments may be mixed in any order. A repeated option keeps its last
// value, and a help option does not stop the parsing, so an unknown option after it still throws.
Arguments parseArguments(const std::vector<std::string>& arguments, size_t first) {
    Arguments parsed;
    for (size_t i = first; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // i is captured by reference, so taking a value also moves the loop past it. The value is
        // taken as it stands, even with a leading dash: --password -x makes the password -x.
        auto takeValue = [&](std::optional<std::string>& into) {
            if (i + 1 >= arguments.size()) throw PackError(argument + ": a value must follow");
            into = arguments[++i];
        };
        // Exact names are tried first; whatever else starts with a dash is an error, except a lone
        // dash, which counts as positional.
        if (argument == "-h" || argument == "--help") parsed.help = true;
        else if (argument == "-o" || argument == "--output") takeValue(parsed.output);
        else if (argument == "--stub") takeValue(parsed.stub);
        else if (argument == "--password") takeValue(parsed.password);
        else if (argument == "--password-file") takeValue(parsed.passwordFile);
        else if (argument.size() > 1 && argument[0] == '-') throw PackError(argument + ": unknown option");
        else parsed.positional.push_back(argument);
    }
    return parsed;
}

// A password file wins over --password when both are given. An empty first line gives an empty
// password, which is not the same as no value.
std::optional<std::string> passwordOf(const Arguments& arguments) {
    if (!arguments.passwordFile) return arguments.password;
    FileByteSource file(*arguments.passwordFile);
    // Only the first 256 bytes of the file are looked at, so a longer first line is cut there. A
    // read that fails (-1) or finds nothing (0) leaves an empty text.
    std::string text(256, '\0');
    int32_t got = file.read(text.data(), static_cast<int32_t>(text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // Cuts at the first CR or LF, so both kinds of line ending work; without one, npos makes
    // substr keep the whole text.
    return text.substr(0, text.find_first_of("\r\n"));
}

// Redraws a single line by starting each text with a carriage return. finish has to follow the
// last advance, or the next message would start on that same line.
class TerminalProgress final : public ProgressSink {
public:
    explicit TerminalProgress(std::ostream& err) : err_(err) {}
    void advance(uint64_t done, uint64_t total) override {
        // Small jobs stay silent; this also keeps a total of 0 away from the division below.
        if (total < kWorthShowing) return;
        // Multiplied before dividing, in 64 bits, so that the fraction is not lost: 50 MiB of 200
        // MiB gives 25. Calls that leave the percentage unchanged write nothing.
        int percent = static_cast<int>(done * 100 / total);
        if (percent == shown_) return;
        shown_ = percent;
        err_ << "\rvexapack: packing " << std::setw(3) << percent << "% (" << done / (1024 * 1024) << " of "
             << total / (1024 * 1024) << " MiB)" << std::flush;
    }
    void finish() override {
        if (shown_ >= 0) err_ << "\n";
    }

private:
    static constexpr uint64_t kWorthShowing = 16ull * 1024 * 1024;
    std::ostream& err_;
    // -1 is no percentage, so the first 0% is printed too, and finish can tell that nothing was
    // shown.
    int shown_ = -1;
};

int build(const Arguments& arguments, CommandContext& context) {
    // Answered before the arguments are checked, so that build --help works without SETUP.ini and
    // -o.
    if (arguments.help) {
        context.out << kBuildHelp << describeKeys();
        return kCommandOk;
    }
    if (arguments.positional.size() != 1 || !arguments.output)
        throw PackError("build needs SETUP.ini and -o setup.exe (see vexapack build --help)");
    std::filesystem::path stub = arguments.stub ? std::filesystem::path(*arguments.stub) : context.defaultStub;
    // Both sinks exist whichever is chosen, because the reference must stay valid during
    // buildSetup. Without a terminal the quiet one is used, which keeps the carriage returns out
    // of a log.
    ProgressSink quiet;
    TerminalProgress terminal(context.err);
    ProgressSink& progress = context.progressOnTerminal ? terminal : quiet;
    BuildResult result = buildSetup(arguments.positional[0], *arguments.output, stub, progress);
    // Warnings do not change the exit code; a build that fails leaves through an exception
    // instead.
    for (const std::string& warning : result.warnings) context.err << "vexapack: warning: " << warning << "\n";
    context.out << *arguments.output << ": " << result.fileSize << " bytes\n";
    return kCommandOk;
}

// Eight digits with leading zeros: 0x1A2B gives 00001a2b. A stream of its own keeps the hex base
// and the zero fill from sticking to the caller's stream.
std::string hex(uint32_t value) {
    std::ostringstream text;
    text << std::hex << std::setw(8) << std::setfill('0') << value;
    return text.str();
}

// Each 32-bit half holds two 16-bit numbers, the high one first: ms 0x00050001 and ls 0x0A280000
// give 5.1.2600.0.
std::string versionText(uint32_t ms, uint32_t ls) {
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

// Settings that an INI key gives are labelled with the key's name.
void printSettings(std::ostream& out, FileByteSource& source, const PayloadReport& report) {
    using vexa::Setting;
    // Some values lie in the block itself; others are known only by their place in the file, and
    // storedText fetches them through source, which must therefore still be open after the walk.
    const vexa::ConfigBlock& b = report.block;
    auto line = [&](const std::string& name, const std::string& value) {
        out << "  " << std::left << std::setw(22) << name << value << "\n";
    };
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    line(vexa::nameOf(Setting::ProductName), quoted(b.ProductName()));
    line(vexa::nameOf(Setting::ProductCode), quoted(b.ProductCode.c_str()));
    line(vexa::nameOf(Setting::ProductVersion), quoted(b.ProductVersion.c_str()));
    line("packageFileName", quoted(b.packageFileName.c_str()));
    line(vexa::nameOf(Setting::TransformMSI), quoted(b.TransformMSI.c_str()));
    line(vexa::nameOf(Setting::PackageLocation), quoted(storedText(source, b.packageLocation)));
    // The two sizes may rightly differ in a signed file, because the launcher's check does not
    // count the appended signature; the next line describes that signature.
    line("expectedFileSize", std::to_string(b.expectedFileSize) + " (file: " + std::to_string(report.fileSize) + ")");
    line("signature", describeSignature(source, report.certificateTable, report.fileSize));
    line("requiredVersion", versionText(b.requiredVersionMS, b.requiredVersionLS));
    line("mode", b.dotNetMode ? ".NET Framework" : "Windows Installer");
    line(vexa::nameOf(Setting::DelayReboot), std::to_string(b.DelayReboot));
    // A length of 0 or 1 counts as no password; the runtime URLs below are tested for emptiness in
    // the same way.
    line("password", b.passwordLength() > 1 ? "set (the payload is locked)" : "none");
    line(vexa::nameOf(Setting::CharFont), quoted(b.CharFont()));
    line(vexa::nameOf(Setting::CharSet), std::to_string(b.CharSet()));
    // The low seven bits are the size and a flag shares the value with them, so a stored 0x89
    // prints the size 9.
    line(vexa::nameOf(Setting::CharSize),
         std::to_string(b.CharSize() & 0x7F) +
             ((b.CharSize() & vexa::kAlwaysAskLanguageBit) ? " (always ask for the language)" : ""));
    line("initCaption", quoted(b.initCaption()));
    for (int i = 0; i < vexa::kMessagePartCount; ++i) {
        // The block supplies the length and messageOffset the position of each part. The label is
        // found by going from the part to its field and on to the setting stored there.
        const vexa::LengthIndex length = vexa::kMessagePartLengthIndex[i];
        vexa::StringPlace place{vexa::messageOffset(b, length), b.length(length)};
        line(vexa::nameOf(vexa::settingStoredIn(vexa::messageField(i))), quoted(storedText(source, place)));
    }
    // Indexed by slotOf(kind), so the order here must follow the slots; otherwise a URL would be
    // printed under another runtime's key.
    const vexa::RuntimeSource* runtimes[] = {&b.runtime9X, &b.runtimeNT, &b.runtimeDotNet, &b.runtimeDotNetUpdate};
    for (vexa::RuntimeKind kind : vexa::kRuntimeKinds) {
        const vexa::RuntimeSource& runtime = *runtimes[slotOf(kind)];
        if (runtime.url.length > 1)
            line(vexa::nameOf(vexa::runtimeSettingsOf(kind).url),
                 quoted(storedText(source, runtime.url)) + " (" + std::to_string(runtime.downloadSize) + " bytes)");
    }
    line(vexa::nameOf(Setting::VexaInitLangPrompt), quoted(report.languagePrompt));
    line(vexa::nameOf(Setting::VexaInitLangDefault), quoted(report.firstLanguage));
    // Numbered from 1: the element at index 0 gets the suffix 1.
    for (size_t i = 0; i < report.furtherLanguages.size(); ++i)
        line(vexa::nameOf(Setting::Language) + std::to_string(i + 1), quoted(report.furtherLanguages[i]));
}

// The column widths of the heading and of the rows must be changed together. setw holds for one
// item only, whereas left and right stick, so each row sets them again.
void printStreams(std::ostream& out, const PayloadReport& report) {
    out << "streams:\n  " << std::left << std::setw(16) << "kind" << std::right << std::setw(12) << "offset"
        << std::setw(12) << "size" << "  " << std::setw(10) << "CRC stored" << "  " << std::setw(12) << "CRC computed"
        << "  ok\n";
    for (const StreamReport& s : report.streams) {
        // The content of a locked stream could not be checked, so the word stands in for both the
        // computed CRC and the verdict. Every other status except Ok prints NO.
        bool locked = s.status == StreamStatus::Locked;
        out << "  " << std::left << std::setw(16) << streamKindName(s.id) << std::right
            << std::setw(12) << s.offset << std::setw(12) << s.size << "  " << std::setw(10) << hex(s.storedCrc) << "  "
            << std::setw(12) << (locked ? "locked" : hex(s.computedCrc)) << "  "
            << (locked ? "locked" : s.status == StreamStatus::Ok ? "yes" : "NO") << "\n";
    }
}

// Reports what keeps the payload from being read; true when there is none.
bool readable(const std::string& file, const PayloadReport& report, CommandContext& context) {
    // A file that is no launcher is an error, whereas a launcher without a payload is a valid
    // setup and is described on the normal output. inspect therefore returns kCommandOk for the
    // second case, while extract fails for both, having nothing to write.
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

int inspect(const Arguments& arguments, CommandContext& context) {
    if (arguments.help) {
        context.out << kInspectHelp;
        return kCommandOk;
    }
    if (arguments.positional.size() != 1) throw PackError("inspect needs one setup.exe (see vexapack --help)");
    const std::string& file = arguments.positional[0];
    FileByteSource source(file);
    // No sink is passed, so this walk checks the streams without writing them.
    PayloadReport report = walkPayload(source, passwordOf(arguments));
    if (!readable(file, report, context))
        return report.search == vexa::SectionSearch::SideConfiguration ? kCommandOk : kCommandFailed;
    context.out << file << ": payload at offset " << report.section.rawOffset << ", " << report.section.rawSize
                << " raw bytes\n";
    // The tables rest on the block and are left out when it could not be read; the problems found
    // are still printed below.
    if (report.blockReadable) {
        printSettings(context.out, source, report);
        printStreams(context.out, report);
    }
    if (report.password == PasswordCheck::NotGiven)
        context.out << "the package and transforms are locked; give --password to check them\n";
    for (const std::string& problem : report.problems) context.err << "vexapack: " << file << ": " << problem << "\n";
    return report.sound() ? kCommandOk : kCommandFailed;
}

// Writes each stream under a temporary name and keeps it only when its CRC
// matched.
class DirectorySink final : public StreamSink {
public:
    DirectorySink(const std::filesystem::path& folder, bool packageIsTransform, std::ostream& out)
        : folder_(folder), packageIsTransform_(packageIsTransform), out_(out) {}

    // The calls must come as begin, any number of writes, then end, because write and end use the
    // output that begin opened.
    void begin(const StreamReport& stream) override {
        current_ = folder_ / streamFileName(stream.id, packageIsTransform_);
        output_ = std::make_unique<PendingOutput>(current_);
    }
    void write(const uint8_t* data, size_t length) override { output_->write(data, length); }
    void end(const StreamReport& stream) override {
        // Only commit gives the file its real name. Otherwise reset destroys the PendingOutput,
        // which removes the temporary file; the same happens when an exception destroys the sink
        // in the middle of a stream.
        if (stream.status == StreamStatus::Ok) {
            output_->commit();
            out_ << current_.string() << "\n";
        }
        output_.reset();
    }

private:
    std::filesystem::path folder_;
    bool packageIsTransform_;
    std::ostream& out_;
    std::filesystem::path current_;
    std::unique_ptr<PendingOutput> output_;
};

int extract(const Arguments& arguments, CommandContext& context) {
    if (arguments.help) {
        context.out << kExtractHelp;
        return kCommandOk;
    }
    if (arguments.positional.size() != 2) throw PackError("extract needs setup.exe and DIR (see vexapack --help)");
    const std::string& file = arguments.positional[0];
    std::optional<std::string> password = passwordOf(arguments);
    // The first walk decides whether there is anything to extract, so an unreadable file or a
    // wrong password leaves DIR uncreated. It also yields TransformMSI, which the sink needs
    // before the first stream arrives.
    FileByteSource probe(file);
    PayloadReport first = walkPayload(probe, password);
    if (!readable(file, first, context)) return kCommandFailed;
    if (first.password == PasswordCheck::NotGiven)
        throw PackError(file + ": the payload is locked; give its password with --password or --password-file");
    if (first.password == PasswordCheck::Wrong) throw PackError(file + ": the password does not match");
    // An existing folder is accepted; a failure throws a filesystem error that runCommand reports.
    std::filesystem::create_directories(arguments.positional[1]);
    // A fresh source starts at offset 0, wherever the first walk left the other one.
    FileByteSource source(file);
    DirectorySink sink(arguments.positional[1], !first.block.TransformMSI.empty(), context.out);
    PayloadReport report = walkPayload(source, password, &sink);
    // Streams that were sound stay in DIR even when a problem with another one makes the command
    // fail.
    for (const std::string& problem : report.problems) context.err << "vexapack: " << file << ": " << problem << "\n";
    return report.sound() ? kCommandOk : kCommandFailed;
}

}  // namespace

// Wrong options or a wrong number of arguments for a known command throw PackError and so give
// kCommandFailed; kCommandUsage is kept for a missing or unknown command.
int runCommand(const std::vector<std::string>& arguments, CommandContext& context) {
    try {
        if (arguments.empty()) {
            context.err << kUsage;
            return kCommandUsage;
        }
        const std::string& command = arguments[0];
        if (command == "-h" || command == "--help" || command == "help") {
            context.out << kUsage;
            return kCommandOk;
        }
        // Runs before the command word is compared, so an unknown option is reported ahead of an
        // unknown command.
        Arguments parsed = parseArguments(arguments, 1);
        if (command == "build") return build(parsed, context);
        if (command == "inspect") return inspect(parsed, context);
        if (command == "extract") return extract(parsed, context);
        context.err << "vexapack: " << command << ": unknown command\n" << kUsage;
        return kCommandUsage;
    } catch (const PackError& error) {
        context.err << "vexapack: " << error.what() << "\n";
        return kCommandFailed;
    } catch (const std::exception& error) {
        // Covers what the libraries throw, such as filesystem errors or a failed allocation, so
        // that these too end in a message and an exit code.
        context.err << "vexapack: " << error.what() << "\n";
        return kCommandFailed;
    }
}

}  // namespace vexapack
