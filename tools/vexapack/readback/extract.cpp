// `vexapack extract`: a packed launcher's streams as files, and the setup.ini
// that builds the same setup again.

#include <memory>
#include <ostream>

#include "pack/payload_build.h"
#include "cli/command_line.h"
#include "cli/output_guard.h"
#include "file_io.h"
#include "pack_error.h"
#include "pe/identity_readback.h"
#include "readback/payload_walk.h"
#include "readback/setup_ini_writer.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

// Writes each stream under its name, through a temporary file that stays
// only when the stream's CRC matched.
class DirectorySink final : public StreamSink {
public:
    DirectorySink(const ExtractNames& names, const std::filesystem::path& setup, std::ostream& out, bool quiet)
        : names_(names), setup_(setup), out_(out), quiet_(quiet) {}

    void begin(const StreamReport& stream) override {
        current_ = names_.folder / pathFromUtf8(names_.nameOf(stream.id));
        // A prerequisite's installer has a folder of its own.
        if (current_.parent_path() != names_.folder) {
            refuseUnsafeOutput(current_.parent_path(), {{"the setup", setup_}});
            std::filesystem::create_directories(current_.parent_path());
        }
        refuseUnsafeOutput(current_, {{"the setup", setup_}});
        output_ = std::make_unique<PendingOutput>(current_, OutputKind::Data);
    }
    void write(const uint8_t* data, size_t length) override { output_->write(data, length); }
    void end(const StreamReport& stream) override {
        if (stream.status == StreamStatus::Ok) {
            output_->commit();
            if (!quiet_) out_ << utf8Of(current_) << "\n";
        }
        output_.reset();
    }

private:
    const ExtractNames& names_;
    std::filesystem::path setup_;
    std::ostream& out_;
    bool quiet_;
    std::filesystem::path current_;
    std::unique_ptr<PendingOutput> output_;
};

}  // namespace

int extract(const Arguments& arguments, CommandContext& context) {
    const std::string& file = arguments.positional[0];
    const std::filesystem::path folder = pathFromUtf8(arguments.positional[1]);
    const bool quiet = arguments.has("quiet");
    std::optional<std::string> password = passwordOf(arguments);
    FileByteSource probe(pathFromUtf8(file));
    PayloadReport first = walkPayload(probe, password);
    if (!readable(file, first, context)) return kCommandFailed;
    if (!first.blockReadable) throw PackError(file + ": the configuration block is unreadable or corrupt");
    if (first.password == PasswordCheck::NotGiven)
        throw PackError(file + ": the payload is locked; give its password with --password or --password-file "
                               "(the setup.ini written then holds it, so that build locks the setup alike)");
    if (first.password == PasswordCheck::Wrong) throw PackError(file + ": the password does not match");
    std::filesystem::create_directories(folder);
    const ExtractNames names = extractNames(folder, first);
    FileByteSource source(pathFromUtf8(file));
    DirectorySink sink(names, pathFromUtf8(file), context.out, quiet);
    PayloadReport report = walkPayload(source, password, &sink);
    for (const std::string& problem : report.problems) context.err << "vexapack: " << file << ": " << problem << "\n";
    if (!report.sound()) return kCommandFailed;

    const IdentityReadBack identity = readIdentityBack(pathFromUtf8(file));
    if (!identity.iconFile.empty()) {
        const std::filesystem::path iconFile = folder / names.icon;
        refuseUnsafeOutput(iconFile, {{"the setup", pathFromUtf8(file)}});
        PendingOutput icon(iconFile);
        icon.write(identity.iconFile.data(), identity.iconFile.size());
        icon.commit();
        if (!quiet) context.out << utf8Of(iconFile) << "\n";
    }
    const SetupIni ini = setupIniOf(source, report, identity, names, password, file);
    const std::filesystem::path iniFile = folder / "setup.ini";
    refuseUnsafeOutput(iniFile, {{"the setup", pathFromUtf8(file)}});
    PendingOutput output(iniFile, OutputKind::Data);
    output.write(ini.text.data(), ini.text.size());
    output.commit();
    if (!quiet) context.out << utf8Of(iniFile) << "\n";
    for (const std::string& note : ini.notes) context.err << "vexapack: note: " << note << "\n";
    // What keeps the round trip from working is said even with -q.
    const RebuildCheck rebuild = checkRebuild(iniFile, file, first, context.builtInStub);
    if (!rebuild.same || !quiet) context.err << "vexapack: note: " << rebuild.note << "\n";
    return kCommandOk;
}

}  // namespace vexapack
