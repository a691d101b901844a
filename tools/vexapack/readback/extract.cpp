// `vexapack extract`: a packed launcher's streams as files, and the setup.ini
// that builds the same setup again.

#include <memory>
#include <ostream>

#include "pack/payload_build.h"
#include "file_io.h"
#include "pack_error.h"
#include "pe/identity_readback.h"
#include "readback/inspect.h"
#include "readback/payload_walk.h"
#include "readback/setup_ini_writer.h"
#include "readback/terminal_text.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

// A written file as the listing shows it: the name, which the setup stores,
// escaped as inspect escapes stored texts.
std::string listed(const std::filesystem::path& file) {
    return utf8Of(file.parent_path() / pathFromUtf8(terminalText(utf8Of(file.filename()), true)));
}

// Writes each stream under its name, through a temporary file that stays
// only when the stream's CRC matched.
class DirectorySink final : public StreamSink {
public:
    DirectorySink(const ExtractNames& names, const ExtractRequest& request, std::ostream& out)
        : names_(names), request_(request), out_(out) {}

    void begin(const StreamReport& stream) override {
        current_ = names_.folder / pathFromUtf8(names_.nameOf(stream.id));
        // A prerequisite's installer has a folder of its own.
        if (current_.parent_path() != names_.folder) {
            request_.refuseOutput(current_.parent_path(), pathFromUtf8(request_.file));
            std::filesystem::create_directories(current_.parent_path());
        }
        request_.refuseOutput(current_, pathFromUtf8(request_.file));
        output_ = std::make_unique<PendingOutput>(current_, OutputKind::Data);
    }
    void write(const uint8_t* data, size_t length) override { output_->write(data, length); }
    void end(const StreamReport& stream) override {
        if (stream.status == StreamStatus::Ok) {
            output_->commit();
            if (!request_.quiet) out_ << listed(current_) << "\n";
        }
        output_.reset();
    }

private:
    const ExtractNames& names_;
    const ExtractRequest& request_;
    std::ostream& out_;
    std::filesystem::path current_;
    std::unique_ptr<PendingOutput> output_;
};

}  // namespace

bool extractSetup(const ExtractRequest& request, std::ostream& out, std::ostream& err) {
    const std::string& file = request.file;
    const std::filesystem::path& folder = request.folder;
    const bool quiet = request.quiet;
    const std::optional<std::string>& password = request.password;
    FileByteSource probe(pathFromUtf8(file));
    PayloadReport first = walkPayload(probe, password);
    if (!readable(file, first, out, err)) return false;
    if (!first.blockReadable) throw PackError(file + ": the configuration block is unreadable or corrupt");
    if (first.password == PasswordCheck::NotGiven)
        throw PackError(file + ": the payload is locked; give its password with --password or --password-file "
                               "(the setup.ini written then holds it, so that build locks the setup alike)");
    if (first.password == PasswordCheck::Wrong) throw PackError(file + ": the password does not match");
    std::filesystem::create_directories(folder);
    const ExtractNames names = extractNames(folder, first);
    FileByteSource source(pathFromUtf8(file));
    DirectorySink sink(names, request, out);
    PayloadReport report = walkPayload(source, password, &sink);
    for (const std::string& problem : report.problems) err << "vexapack: " << file << ": " << problem << "\n";
    if (!report.sound()) return false;

    const IdentityReadBack identity = readIdentityBack(pathFromUtf8(file));
    if (!identity.iconFile.empty()) {
        const std::filesystem::path iconFile = folder / names.icon;
        request.refuseOutput(iconFile, pathFromUtf8(file));
        PendingOutput icon(iconFile);
        icon.write(identity.iconFile.data(), identity.iconFile.size());
        icon.commit();
        if (!quiet) out << utf8Of(iconFile) << "\n";
    }
    const SetupIni ini = setupIniOf(source, report, identity, names, password, file);
    const std::filesystem::path iniFile = folder / "setup.ini";
    request.refuseOutput(iniFile, pathFromUtf8(file));
    PendingOutput output(iniFile, OutputKind::Data);
    output.write(ini.text.data(), ini.text.size());
    output.commit();
    if (!quiet) out << utf8Of(iniFile) << "\n";
    for (const std::string& note : ini.notes) err << "vexapack: note: " << note << "\n";
    // What keeps the round trip from working is said even with -q.
    const RebuildCheck rebuild = checkRebuild(iniFile, file, first, request.builtInStub);
    if (!rebuild.same || !quiet) err << "vexapack: note: " << rebuild.note << "\n";
    return true;
}

}  // namespace vexapack
