// The keys of section "VexaInstaller" that `vexapack build` reads, for its
// help text. The side configuration file uses the same keys, so one file can
// describe a setup both packed and loose beside the stub.

#include "build_plan.h"

namespace vexapack {

namespace {

// One row of the help table. An empty key turns the row into a heading, with the heading's text in
// meaning. Both members point at string literals, so nothing here owns or frees them.
struct KeyHelp {
    // Tested by its first character, so it must not be null. It may hold several names joined by
    // commas, which are printed on one line as they stand.
    const char* key;
    const char* meaning;
};

// Row order is print order, and a key belongs to the last heading above it. Adjacent literals are
// joined without a gap, so a meaning split over source lines must carry its own blank at the
// joint, as "the launcher " does before "replaces by".
const KeyHelp kKeys[] = {
    {"", "Product"},
    {"ProductName", "display name: caption of the progress window, dialogs and message boxes"},
    {"ProductCode", "required: the product code, a GUID in braces"},
    {"ProductVersion", "required: the version text compared with an installed version"},
    {"PackageFile", "the .msi (or, with TransformMSI, the .mst) to pack as the product stream"},
    {"PackageFileName", "name of the placed package; ends in a dot and three letters, which the launcher "
                        "replaces by MSI or MST (default: PackageFile's name)"},
    {"PackageLocation", "instead of PackageFile: the package path handed to msiexec; nothing is packed"},
    {"ProductFile", "side-file key; used as PackageFile (or as PackageLocation for an http:// URL) when "
                    "neither is given"},
    {"TransformMSI", "the product stream is a transform applied to this package"},
    {"CmdLine", "default msiexec arguments when setup.exe gets none (\"/*...\" is passed verbatim)"},
    {"DelayReboot", "1: runtime installers and msiexec postpone a required restart"},
    {"ExpectedFileSize", "1 (default): setup.exe checks its own size against the packed size; 0: no check. "
                         "Signing adds to the file, so sign only files built with ExpectedFileSize=0"},
    {"Password", "installation password (at most 254 bytes, compared without case for a-z); the package and "
                 "transforms are scrambled. Scrambling hides, it does not encrypt: anyone holding the "
                 "launcher can recover both"},
    {"", "Runtimes (Windows Installer or .NET Framework, not both)"},
    {"RuntimeVersion", "minimum runtime version, major.minor.build.revision"},
    {"RuntimeUpdateVersion", "the same; wins over RuntimeVersion"},
    {"Runtime9XFile", "Windows Installer redistributable for Windows 9x, packed as a stream"},
    {"RuntimeNTFile", "Windows Installer redistributable for Windows NT, packed as a stream"},
    {"RuntimeDotNetFile", ".NET Framework redistributable, packed as a stream"},
    {"RuntimeDotNetUpdateFile", ".NET Framework update, packed as a stream"},
    {"Runtime9XUrl, RuntimeNTUrl, RuntimeDotNetUrl, RuntimeDotNetUpdateUrl",
     "instead of the file: an http:// URL to download the runtime from"},
    {"RuntimeSize9X, RuntimeSizeNT, RuntimeSizeDotNet, RuntimeSizeDotNetUpdate",
     "size in bytes of the downloaded runtime (required with its URL)"},
    {"Runtime9X, RuntimeNT, RuntimeDotNet, RuntimeDotNetUpdate",
     "side-file keys; used as the file (or the URL when it starts with http://) when neither is given"},
    {"", "Dialogs"},
    {"CharFont", "dialog font face (default MS Sans Serif)"},
    {"CharSet", "dialog font character set, 0-255 (default 0)"},
    {"CharSize", "dialog font size in points, 1-127 (default 8)"},
    {"VexaInitPrefix, VexaInitSuffix", "around \"Vexa Installation\" in the stored initialisation caption"},
    {"", "Languages"},
    {"VexaInitLangPrompt", "prompt of the language dialog"},
    {"VexaInitLangDefault", "the package's own language entry, e.g. English,1033"},
    {"Language1, Language2, ...", "further language entries (name,LANGID[,LANGID...]), up to the first missing"},
    {"TransformFile1, TransformFile2, ...", "the .mst of each further language (LanguageFile<n> is accepted too)"},
    {"VexaInitLangAlwaysPrompt", "nonzero: always ask for the language"},
    {"", "Messages (empty: the launcher's built-in text)"},
    {"AdminError, ExistError, SpaceError, CRCError, Reboot, Internet, MinVerMessage",
     "message texts, at most 254 bytes each; ExistError may hold up to five %s"},
};

// Wraps a meaning at word boundaries under its key.
std::string indented(const std::string& text) {
    // The width leaves out the indent of eight blanks, so a full line ends at column 100. It
    // counts bytes.
    constexpr size_t kWidth = 92;
    std::string result, line;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(' ', begin);
        std::string word = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // The added 1 is the blank before the word: with 88 bytes in the line, a word of 3 still
        // fits (92) and one of 4 starts a new line (93). An empty line takes its word whatever the
        // length, so a word longer than the width stands alone and uncut.
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            result += "        " + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // After the last word begin is set to the end by hand, since npos + 1 would wrap to 0 and
        // start the text over without end.
        begin = end == std::string::npos ? text.size() : end + 1;
    }
    // The loop writes a line out only when the next word overflows it, so the last one is still
    // held here.
    return result + "        " + line + "\n";
}

}  // namespace

// Headings get an empty line before them and a colon after; keys are indented by four blanks and
// their meanings by eight.
std::string describeKeys() {
    std::string text;
    for (const KeyHelp& key : kKeys) {
        if (key.key[0] == '\0') {
            text += std::string("\n  ") + key.meaning + ":\n";
            continue;
        }
        // The leading std::string makes each + join text; two bare character pointers cannot be
        // added.
        text += std::string("    ") + key.key + "\n" + indented(key.meaning);
    }
    return text;
}

}  // namespace vexapack
