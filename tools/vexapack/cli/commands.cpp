#include "cli/commands.h"

#include <iomanip>
#include <ostream>

#include "pack/build_plan.h"
#include "pack/payload_build.h"
#include "cli/command_line.h"
#include "cli/interrupt_cleanup.h"
#include "cli/output_guard.h"
#include "file_io.h"
#include "pack_error.h"
#include "text/utf8_path.h"

#ifndef VEXA_VERSION
// Used when the build defines no version, so that the file still compiles; --version then prints
// 0.0.0.
#define VEXA_VERSION "0.0.0"
#endif

namespace vexapack {

namespace {

// Goes to standard output with exit code 0 when asked for, but to standard error with exit code 2
// when vexapack is started without arguments.
const char kUsage[] =
    "usage: vexapack build SETUP.ini -o setup.exe [--stub STUB.exe] [--pin-from DIR] [--strict] [-q]\n"
    "       vexapack check SETUP.ini [--stub STUB.exe] [--pin-from DIR] [--strict] [-q]\n"
    "       vexapack inspect setup.exe [--json] [--password P | --password-file F]\n"
    "       vexapack extract setup.exe DIR [--password P | --password-file F] [-q]\n"
    "       vexapack --help | --version | COMMAND --help\n"
    "\n"
    "  build    packs the setup that section [VexaInstaller] of SETUP.ini describes into a copy of the\n"
    "           launcher stub (default: the stub built into vexapack)\n"
    "  check    does everything build does (the INI, every file, the stub) but writes nothing\n"
    "  inspect  prints the settings and the streams of a packed setup.exe and checks every CRC-32;\n"
    "           exits with 1 when a stream is damaged, the size is wrong or the password does not match\n"
    "  extract  writes the streams of a packed setup.exe into DIR under their names, and a setup.ini\n"
    "           from which build makes the same setup.exe again\n"
    "\n"
    "Options take a value as \"--name value\" or \"--name=value\". Messages about the INI file name its\n"
    "line (setup.ini:12: ...); warnings go to standard error and do not stop a build unless --strict.\n"
    "Exit codes: 0 done, 1 a fault of the input or the output (nothing is written), 2 a mistake in\n"
    "the command line, 130 (143) interrupted by Ctrl-C (SIGTERM); an interrupted build leaves nothing.\n"
    "\n"
    "A password on the command line is visible to other users of the machine; --password-file reads\n"
    "it from the first line of a file instead.\n";

// Must end with the "Keys:" heading, because build prints the text of describeKeys() directly
// behind it.
const char kBuildHelp[] =
    "usage: vexapack build SETUP.ini -o setup.exe [--stub STUB.exe] [--pin-from DIR] [--strict] [-q]\n"
    "\n"
    "Reads section [VexaInstaller] of SETUP.ini (UTF-8, or UTF-16 with a byte order mark): the keys of\n"
    "the launcher's side configuration file plus the authoring keys below. Paths are relative to the\n"
    "folder of SETUP.ini. The output is written under a temporary name and appears only when it is\n"
    "complete; on any error or interruption nothing is left behind. -o must be a new or a regular file\n"
    "that is none of the inputs.\n"
    "  --stub FILE  the launcher stub to pack into (default: the one built into vexapack)\n"
    "  --pin-from DIR  pins every downloaded runtime to the SHA-256 of its copy in DIR, named as the\n"
    "               last part of its URL (a missing copy is an error; a Runtime...Sha256 key must agree)\n"
    "  --strict     warnings (unknown keys, duplicates, ignored lines) are errors: exit 1, nothing written\n"
    "  -q, --quiet  no progress, no warnings, no summary; errors still\n"
    "Texts are stored with one length byte: at most 254 bytes each, 127 for ProductCode and\n"
    "ProductVersion. The packed file must stay below 2 GiB (the launcher uses 32-bit signed offsets).\n"
    "\n"
    "Signing: sign the built file (osslsigncode sign or signtool sign), then check it with vexapack\n"
    "inspect. The launcher's size check (ExpectedFileSize=1) does not count the appended signature;\n"
    "bytes added behind it still fail the check.\n"
    "\n"
    "Keys:\n";

const char kCheckHelp[] =
    "usage: vexapack check SETUP.ini [--stub STUB.exe] [--pin-from DIR] [--strict] [-q]\n"
    "Checks everything that build checks (the INI file, every file it names, the stub, the sizes) and\n"
    "writes nothing. Exit codes as build.\n";

const char kInspectHelp[] =
    "usage: vexapack inspect setup.exe [--json] [--password P | --password-file F]\n"
    "Prints the settings and a table of the streams (kind, offset, size, CRC stored, CRC computed, ok);\n"
    "--json prints one JSON object instead (the settings under their key names, and per stream its\n"
    "kind, offset, size, CRC-32 stored and computed, SHA-256 and status).\n"
    "The package and transforms of a locked setup are checked only with the password.\n";

const char kExtractHelp[] =
    "usage: vexapack extract setup.exe DIR [--password P | --password-file F] [-q]\n"
    "Writes every sound stream into DIR (the package under its PackageFileName, transform-1.mst, ...,\n"
    "runtime-nt.exe, ...) and DIR/setup.ini, from which vexapack build makes the same setup.exe again.\n"
    "A locked setup needs its password, and setup.ini then holds it.\n";

// One option as it is spelled on the command line. Which commands accept it is kept apart, in
// CommandSpec.
struct OptionSpec {
    const char* name;     // long name, without "--"
    char shortName;       // 0: none
    bool takesValue;
};

// The long name is also the key under which parseArguments stores the option, so the strings given
// to has() and value() must match these exactly. "-o" is therefore looked up as "output".
constexpr OptionSpec kOptions[] = {
    {"help", 'h', false},     {"output", 'o', true},          {"stub", 0, true},  {"strict", 0, false},
    {"quiet", 'q', false},    {"password", 0, true},          {"json", 0, false}, {"password-file", 0, true},
    {"pin-from", 0, true},
};

// What one command accepts: the long names of its options and the exact number of positional
// arguments. positionalText completes the message "build needs SETUP.ini" when that number is
// wrong.
struct CommandSpec {
    const char* name;
    std::set<std::string> options;
    size_t positionals;
    const char* positionalText;
};

// Each option listed here must also stand in kOptions, or findOption rejects it as unknown before
// this list is asked. A new command needs an entry here and a call in dispatch.
const CommandSpec kCommands[] = {
    {"build", {"help", "output", "stub", "pin-from", "strict", "quiet"}, 1, "SETUP.ini"},
    {"check", {"help", "stub", "pin-from", "strict", "quiet"}, 1, "SETUP.ini"},
    {"inspect", {"help", "json", "password", "password-file"}, 1, "setup.exe"},
    {"extract", {"help", "password", "password-file", "quiet"}, 2, "setup.exe and DIR"},
};

// Matches a whole argument, so short options cannot be joined: "-qo" and "-oFILE" are both
// unknown. The caller cuts off "=value" first. Returns null when nothing matches.
const OptionSpec* findOption(const std::string& argument) {
    for (const OptionSpec& option : kOptions) {
        // The last test keeps options without a short name, whose shortName is 0, from matching a
        // dash followed by a zero byte.
        if (argument.size() == 2 && argument[0] == '-' && argument[1] == option.shortName && option.shortName)
            return &option;
        if (argument == std::string("--") + option.name) return &option;
    }
    return nullptr;
}

// Checks the arguments behind the command name against spec and sorts them into flags, values and
// positionals. Throws UsageError at the first mistake. Unless help was asked for, the result has
// exactly spec.positionals positionals, which lets the handlers index them without a check.
Arguments parseArguments(const std::vector<std::string>& arguments, const CommandSpec& spec) {
    Arguments parsed;
    parsed.command = spec.name;
    bool onlyPositional = false;
    // Starts at 1 because arguments[0] is the command itself.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is too short to be an option and counts as a positional. After "--"
        // everything does, which is how a file whose name begins with a dash can be given.
        if (onlyPositional || argument.size() < 2 || argument[0] != '-') {
            parsed.positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyPositional = true;
            continue;
        }
        // Only long options split at "=", and only at the first one: "--stub=a=b.exe" gives the
        // name "--stub" and the value "a=b.exe". For "-o=x" equals stays npos, substr keeps the
        // whole argument, and the lookup fails as unknown.
        const size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const OptionSpec* option = findOption(name);
        // Two mistakes share this test but not the message: an option that exists nowhere, and one
        // that belongs to another command, such as --json given to build.
        if (!option || !spec.options.count(option->name))
            throw UsageError(name + ": " + (option ? std::string("not an option of ") + spec.name : "unknown option"));
        if (!option->takesValue) {
            if (equals != std::string::npos) throw UsageError(name + ": takes no value");
            // A repeated flag does no harm in a set, so "-q --quiet" is accepted, unlike a value
            // given twice.
            parsed.flags.insert(option->name);
            continue;
        }
        // Compares long names, so "-o a.exe --output=b.exe" is caught as well.
        if (parsed.values.count(option->name)) throw UsageError(name + ": given twice");
        if (equals != std::string::npos) {
            parsed.values[option->name] = argument.substr(equals + 1);
        } else {
            // The next argument is taken as the value whatever it looks like, even with a leading
            // dash, and ++i keeps the loop from reading it again.
            if (i + 1 >= arguments.size()) throw UsageError(name + ": a value must follow");
            parsed.values[option->name] = arguments[++i];
        }
    }
    // Must come before the checks below, so that "build --help" works without SETUP.ini.
    // Positionals may be missing in this case, so a handler has to test for help before it touches
    // them.
    if (parsed.has("help")) return parsed;
    if (parsed.values.count("password") && parsed.values.count("password-file"))
        throw UsageError("--password, --password-file: give one of them");
    if (parsed.positional.size() != spec.positionals)
        throw UsageError(std::string(spec.name) + " needs " + spec.positionalText);
    return parsed;
}

// Progress of a long build on standard error: on a terminal one line that
// rewrites itself, elsewhere (a CI log) one line per tenth.
class StderrProgress final : public ProgressSink {
public:
    StderrProgress(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}
    void advance(uint64_t done, uint64_t total) override {
        // Builds under 16 MiB show no progress. The test also keeps a total of 0 away from the
        // division below.
        if (total < kWorthShowing) return;
        const int percent = static_cast<int>(done * 100 / total);
        // At 37 percent a terminal shows 37 and a log shows 30, since 37 / 10 * 10 is 30 in
        // integers. A log thus gets at most eleven lines, 0 to 100, as long as done grows steadily
        // up to total.
        const int step = terminal_ ? percent : percent / 10 * 10;
        if (step == shown_) return;
        shown_ = step;
        // The carriage return moves back to the start of the line to overwrite it, and setw(3)
        // keeps the number's width the same from one step to the next.
        err_ << (terminal_ ? "\r" : "") << "vexapack: packing: " << std::setw(3) << step << " % ("
             << done / (1024 * 1024) << " of " << total / (1024 * 1024) << " MiB)" << (terminal_ ? "" : "\n")
             << std::flush;
    }
    void finish() override {
        // Ends the rewritten line so that later output starts on a fresh one. Nothing is printed
        // if no progress was shown; in a log each line already has its end.
        if (terminal_ && shown_ >= 0) err_ << "\n";
    }

private:
    static constexpr uint64_t kWorthShowing = 16ull * 1024 * 1024;
    std::ostream& err_;
    bool terminal_;
    // Last step printed; -1 differs from every real step, so that 0 percent is printed too.
    int shown_ = -1;
};

// Prints the plan's warnings (as errors with --strict); false when --strict
// makes them stop the command.
bool reportDiagnostics(const BuildPlan& plan, const Arguments& arguments, CommandContext& context) {
    const bool strict = arguments.has("strict");
    // --quiet silences warnings only while they are harmless. With --strict they decide the exit
    // code, so they are printed in spite of -q.
    if (arguments.has("quiet") && !strict) return true;
    for (const Diagnostic& diagnostic : plan.diagnostics)
        context.err << diagnostic.where << ": " << (strict ? "error" : "warning") << ": " << diagnostic.text << "\n";
    if (strict && !plan.diagnostics.empty()) {
        context.err << "vexapack: --strict: " << plan.diagnostics.size()
                    << (plan.diagnostics.size() == 1 ? " warning is an error" : " warnings are errors")
                    << "; nothing written\n";
        return false;
    }
    return true;
}

// The stub together with where it came from: file lets inputsOf protect it from being overwritten,
// and name() gives the text for messages.
struct ChosenStub {
    StubImage image;
    std::filesystem::path file;   // empty for the built-in stub

    std::string name() const { return file.empty() ? "the built-in stub" : utf8Of(file); }
};

// Takes --stub first, then the context's defaultStub, then the bytes built into the program. With
// none of them it is a UsageError, exit code 2, since naming a stub on the command line cures it.
ChosenStub chooseStub(const Arguments& arguments, const CommandContext& context) {
    if (auto stub = arguments.value("stub")) return {readStub(pathFromUtf8(*stub)), pathFromUtf8(*stub)};
    if (!context.defaultStub.empty()) return {readStub(context.defaultStub), context.defaultStub};
    if (context.builtInStub.empty())
        throw UsageError("this vexapack was built without a stub; name one with --stub setup.exe");
    const std::vector<uint8_t> bytes(context.builtInStub.begin(), context.builtInStub.end());
    return {parseStub(bytes, "the built-in stub"), {}};
}

// Lists the files the output must not replace, each with the words for the error message. Has to
// run before the plan is moved into prepareSetup. The built-in stub has no file and is left out.
std::vector<GuardedInput> inputsOf(const std::string& ini, const ChosenStub& stub, const BuildPlan& plan) {
    std::vector<GuardedInput> inputs{{"the INI file", pathFromUtf8(ini)}};
    if (!stub.file.empty()) inputs.push_back({"the stub", stub.file});
    for (const StreamFile& stream : plan.streams) {
        // Splits at the last ": ", so one inside the INI file's own path does no harm. In the
        // example the split is at 11, which gives "the file of PackageFile (setup.ini:5)". A key
        // without a separator is used whole.
        const size_t split = stream.key.rfind(": ");   // "setup.ini:5: PackageFile"
        inputs.push_back({split == std::string::npos ? stream.key
                                                     : "the file of " + stream.key.substr(split + 2) + " (" +
                                                           stream.key.substr(0, split) + ")",
                          stream.path});
    }
    return inputs;
}

// An empty path is the result for a missing option, so an empty value is refused here; otherwise
// "--pin-from=" would look the same as not asking for pins.
std::filesystem::path pinFromOf(const Arguments& arguments) {
    const auto folder = arguments.value("pin-from");
    if (folder && folder->empty()) throw UsageError("--pin-from: names no folder");
    return folder ? pathFromUtf8(*folder) : std::filesystem::path();
}

// The output path is first touched after the plan, the warnings and the stub have passed, and the
// guard runs before anything is written. A failure in an earlier step therefore leaves an existing
// output as it was.
int build(const Arguments& arguments, CommandContext& context) {
    if (arguments.has("help")) {
        context.out << kBuildHelp << describeKeys();
        return kCommandOk;
    }
    const auto output = arguments.value("output");
    if (!output) throw UsageError("build needs -o setup.exe");
    const std::string& ini = arguments.positional[0];
    BuildPlan plan = readBuildPlan(pathFromUtf8(ini), pinFromOf(arguments));
    if (!reportDiagnostics(plan, arguments, context)) return kCommandFailed;
    ChosenStub stub = chooseStub(arguments, context);
    refuseUnsafeOutput(pathFromUtf8(*output), inputsOf(ini, stub, plan));
    plan.identity.outputName = utf8Of(pathFromUtf8(*output).filename());
    // The plan and the stub image are given away here and must not be used afterwards. stub.name()
    // stays valid beside the move because it reads only the file member.
    const PreparedSetup setup = prepareSetup(std::move(plan), std::move(stub.image), stub.name());
    ProgressSink quiet;
    StderrProgress progress(context.err, context.progressOnTerminal);
    const uint64_t size = writeSetup(setup, pathFromUtf8(*output), arguments.has("quiet") ? quiet : progress);
    if (!arguments.has("quiet")) context.out << *output << ": " << size << " bytes\n";
    return kCommandOk;
}

// Runs the steps of build up to prepareSetup, so both find the same faults there. There is no
// output path, hence no output guard and no writeSetup.
int check(const Arguments& arguments, CommandContext& context) {
    if (arguments.has("help")) {
        context.out << kCheckHelp;
        return kCommandOk;
    }
    const std::string& ini = arguments.positional[0];
    BuildPlan plan = readBuildPlan(pathFromUtf8(ini), pinFromOf(arguments));
    if (!reportDiagnostics(plan, arguments, context)) return kCommandFailed;
    ChosenStub stub = chooseStub(arguments, context);
    plan.identity.outputName = "setup.exe";   // sizes alike for any name of that length
    const PreparedSetup setup = prepareSetup(std::move(plan), std::move(stub.image), stub.name());
    if (!arguments.has("quiet"))
        context.out << ini << ": ok; the setup would take " << setup.fileSize << " bytes\n";
    return kCommandOk;
}

// Serves inspect and extract; build and check answer --help themselves.
const char* helpOf(const std::string& command) {
    if (command == "inspect") return kInspectHelp;
    if (command == "extract") return kExtractHelp;
    return kUsage;
}

// Expects the command in arguments[0], with the program name already removed. Help and version are
// recognised only in that place and ignore whatever follows.
int dispatch(const std::vector<std::string>& arguments, CommandContext& context) {
    if (arguments.empty()) {
        context.err << kUsage;
        return kCommandUsage;
    }
    const std::string& command = arguments[0];
    if (command == "-h" || command == "--help" || command == "help") {
        context.out << kUsage;
        return kCommandOk;
    }
    if (command == "--version" || command == "version") {
        context.out << "vexapack " << vexapackVersion() << "\n";
        return kCommandOk;
    }
    for (const CommandSpec& spec : kCommands) {
        if (command != spec.name) continue;
        Arguments parsed = parseArguments(arguments, spec);
        if (command == "build") return build(parsed, context);
        if (command == "check") return check(parsed, context);
        if (parsed.has("help")) {
            context.out << helpOf(command);
            return kCommandOk;
        }
        // Build and check have returned above, so extract is the only command left for the second
        // branch.
        return command == "inspect" ? inspect(parsed, context) : extract(parsed, context);
    }
    throw UsageError(command + ": unknown command");
}

}  // namespace

// Nothing means the option was not given; an empty string means it was given with an empty value,
// as in "--password=".
std::optional<std::string> Arguments::value(const std::string& name) const {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

// parseArguments lets only one of the two options through, so neither has to win here. Without
// either the result is empty.
std::optional<std::string> passwordOf(const Arguments& arguments) {
    const auto file = arguments.value("password-file");
    if (!file) return arguments.value("password");
    FileByteSource source(pathFromUtf8(*file));
    std::string text(256, '\0');
    int32_t got = source.read(text.data(), static_cast<int32_t>(text.size()));
    // Cuts the buffer to what was read; zero or a negative count leaves an empty text. An empty
    // file thus gives an empty password, not a missing one.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // Cutting at the first CR or LF handles both kinds of line end. Without either, find_first_of
    // gives npos and the whole text is kept.
    return text.substr(0, text.find_first_of("\r\n"));
}

const char* vexapackVersion() { return VEXA_VERSION; }

// UsageError and Interrupted are runtime_errors, so their handlers must stand before the one for
// std::exception, which would otherwise turn exit codes 2 and 130 into 1. An IniError is printed
// without the "vexapack: " prefix.
int runCommand(const std::vector<std::string>& arguments, CommandContext& context) {
    try {
        return dispatch(arguments, context);
    } catch (const UsageError& error) {
        context.err << "vexapack: " << error.what() << " (see vexapack --help)\n";
        return kCommandUsage;
    } catch (const IniError& error) {
        context.err << error.what() << "\n";
        return kCommandFailed;
    } catch (const Interrupted&) {
        context.err << "vexapack: interrupted; nothing written\n";
        return kInterruptedExit;
    } catch (const std::exception& error) {
        context.err << "vexapack: " << error.what() << "\n";
        return kCommandFailed;
    }
}

}  // namespace vexapack
