#pragma once
// What one `vexapack build` writes, read from section "VexaInstaller" of the
// author's INI file: the ConfigBlock contents and the files of the streams in
// payload order. Every fault is a PackError naming the key or file.

#include <filesystem>
#include <string>
#include <vector>

#include "block_writer.h"
#include "ini_file.h"

namespace vexapack {

enum class StreamKind { Runtime9X, RuntimeNT, RuntimeDotNet, RuntimeDotNetUpdate, Package, Transform };

struct StreamFile {
    StreamKind kind = StreamKind::Package;
    int transformNumber = 0;          // 1.. for transforms
    std::filesystem::path path;
    uint64_t contentSize = 0;
    bool scrambled = false;
};

struct BuildPlan {
    BlockContents block;
    std::vector<StreamFile> streams;  // in payload order
    bool expectedSizeIsFinalSize = true;
    int32_t scrambleStateAfterPassword = 0;
    std::vector<std::string> warnings;
};

constexpr char kAuthoringSection[] = "VexaInstaller";

BuildPlan readBuildPlan(const std::filesystem::path& iniFile);
// Paths in the section are relative to baseFolder.
BuildPlan planFromSection(const IniSection& section, const std::filesystem::path& baseFolder);

// Every key that `vexapack build` reads, with its meaning, for the help text.
std::string describeKeys();

// "runtime-9x.exe", "package.msi", "transform-2.mst", ...
std::string streamFileName(StreamKind kind, int transformNumber, bool packageIsTransform);
std::string streamKindName(StreamKind kind, int transformNumber);

}  // namespace vexapack
