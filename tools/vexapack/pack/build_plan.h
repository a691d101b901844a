#pragma once
// What one `vexapack build` writes, read from section "VexaInstaller" of the
// author's INI file (its keys: format/setting_keys.h): the ConfigBlock contents and the files of the streams in
// payload order. Every fault is a PackError naming the key or file.

#include <filesystem>
#include <string>
#include <vector>

#include "pack/block_writer.h"
#include "format/payload_options.h"
#include "pe/stub_identity.h"
#include "text/ini_file.h"

namespace vexapack {

enum class StreamKind { Runtime, Package, Transform, Prerequisite };

// Which stream of the payload: a runtime (which one), the package, or the
// transform of a further language (its number).
struct StreamId {
    StreamKind kind = StreamKind::Package;
    vexa::RuntimeKind runtime = vexa::RuntimeKind::Runtime9X;   // kind Runtime
    int transformNumber = 0;                                     // kind Transform, Prerequisite: 1..

    static StreamId ofRuntime(vexa::RuntimeKind runtime) { return {StreamKind::Runtime, runtime, 0}; }
    static StreamId package() { return {}; }
    static StreamId transform(int number) { return {StreamKind::Transform, vexa::RuntimeKind::Runtime9X, number}; }
    static StreamId prerequisite(int number) {
        return {StreamKind::Prerequisite, vexa::RuntimeKind::Runtime9X, number};
    }
    bool operator==(const StreamId&) const = default;
};

struct StreamFile {
    StreamId id;
    std::filesystem::path path;
    std::string key;   // that names the file; readBuildPlan: "setup.ini:5: PackageFile"
    uint64_t contentSize = 0;
    bool scrambled = false;
};

// A warning about the INI file: where is "setup.ini:7" (or the file alone).
struct Diagnostic {
    std::string where;
    int line = 0;   // for the order of the report; 0 when the file as a whole is meant
    std::string text;
};

struct BuildPlan {
    PlannedBlock block;
    std::vector<StreamFile> streams;  // in payload order
    bool expectedSizeIsFinalSize = true;
    int32_t scrambleStateAfterPassword = 0;
    int prerequisiteCount = 0;              // Prerequisite1 .. Prerequisite<count>
    std::vector<std::string> warnings;      // "Key: text", as PackError messages
    std::vector<Diagnostic> diagnostics;    // readBuildPlan: the warnings and the reader's notes, located, by line
    StubIdentity identity;                  // written into the stub's resources
    vexa::PayloadOptions options;           // the options record that ends the section
};

// Errors name the file and line ("setup.ini:12: CmdLine: ..."), as do the
// diagnostics. pinFrom (build --pin-from; empty: none) holds copies of the
// downloaded runtimes, whose SHA-256 become their pins.
BuildPlan readBuildPlan(const std::filesystem::path& iniFile, const std::filesystem::path& pinFrom = {});
// Paths in the section are relative to baseFolder.
BuildPlan planFromSection(const IniSection& section, const std::filesystem::path& baseFolder,
                          const std::filesystem::path& pinFrom = {});

// Every key that `vexapack build` reads, with its meaning, for the help text.
std::string describeKeys();

// "runtime-9x.exe", "package.msi", "transform-2.mst", ...
std::string streamFileName(const StreamId& stream, bool packageIsTransform);
// "runtime 9x", "package", "transform 2", ...
std::string streamKindName(const StreamId& stream);

}  // namespace vexapack
