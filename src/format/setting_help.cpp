#include "format/setting_help.h"

namespace vexa {

namespace {

// A heading row has no key: its count is 0 and its meaning is null, so neither may be used before
// heading has been tested. Setting::Count only fills the place. It must not reach keyOf, since
// kSettingKeys has exactly Setting::Count rows and that index would be one past the last.
constexpr KeyHelp heading(const char* title) { return {title, Setting::Count, 0, nullptr}; }
// The null heading is what marks a key row. The count of 1 lets one loop over first .. first +
// count - 1 serve single keys and groups alike.
constexpr KeyHelp key(Setting setting, const char* meaning) { return {nullptr, setting, 1, meaning}; }
// The group is found by counting enumerators upward from first, so its keys must be neighbours in
// Setting. For example, VexaInitPrefix with a count of 2 covers VexaInitPrefix and VexaInitSuffix,
// and Runtime9XUrl with one key per runtime kind goes on to RuntimeNTUrl, RuntimeDotNetUrl and
// RuntimeDotNetUpdateUrl. An enumerator inserted inside such a run would take over the shared text
// and push the last key out of the group. The static_assert on settingKeysInOrder does not notice
// this, because it compares only kSettingKeys with the enum.
constexpr KeyHelp keys(Setting first, uint8_t count, const char* meaning) { return {nullptr, first, count, meaning}; }

}  // namespace

const KeyHelp kKeyHelp[] = {
    heading("Product"),
    key(Setting::ProductName, "display name: caption of the progress window, dialogs and message boxes (default: "
                              "the packed .msi's)"),
    key(Setting::ProductCode, "the product code, a GUID in braces (default: the packed .msi's; required with "
                              "TransformMSI or PackageLocation)"),
    key(Setting::ProductVersion, "the version text compared with an installed version, major.minor.build (default: "
                                 "the packed .msi's; required like ProductCode)"),
    key(Setting::PackageFile, "the .msi (or, with TransformMSI, the .mst) to pack as the product stream"),
    key(Setting::PackageFileName, "name of the placed package; ends in a dot and three letters, which the launcher "
                                  "replaces by MSI or MST (default: PackageFile's name)"),
    key(Setting::PackageLocation, "instead of PackageFile: the package path handed to msiexec; nothing is packed"),
    key(Setting::ProductFile, "side-file key; used as PackageFile (or as PackageLocation for an http:// URL; an "
                              "https:// one is refused) when neither is given"),
    key(Setting::TransformMSI, "the product stream is a transform applied to this package"),
    key(Setting::CmdLine, "default msiexec arguments when setup.exe gets none (\"/*...\" is passed verbatim)"),
    key(Setting::DelayReboot, "1: runtime installers and msiexec postpone a required restart"),
    key(Setting::ExpectedFileSize, "1 (default): setup.exe checks its own size against the packed size (an Authenticode "
                                   "signature appended after the build is not counted, so signed files pass); 0: no "
                                   "check"),
    key(Setting::Password, "installation password (at most 254 bytes, compared without case for a-z); the package "
                           "and transforms are scrambled. Scrambling hides the package from casual reading; it is not "
                           "encryption: the key stream depends only on a seed built into vexapack and on the "
                           "password's length, so anyone holding the launcher can recover the package without the "
                           "password"),
    key(Setting::InstallerExitCode, "1: setup.exe ends with Windows Installer's exit codes, as under /quiet: "
                                    "msiexec's own after it ran, else 1602 (cancelled), 1603 (failed), 3010 or 1641 "
                                    "(restart); 0 (default): with its own, 0 after a normal end"),
    heading("Runtimes (Windows Installer or .NET Framework, not both)"),
    key(Setting::RuntimeVersion, "minimum runtime version, major.minor.build.revision"),
    key(Setting::RuntimeUpdateVersion, "the same; wins over RuntimeVersion"),
    key(Setting::Runtime9XFile, "Windows Installer redistributable for Windows 9x, packed as a stream"),
    key(Setting::RuntimeNTFile, "Windows Installer redistributable for Windows NT, packed as a stream"),
    key(Setting::RuntimeDotNetFile, ".NET Framework redistributable, packed as a stream"),
    key(Setting::RuntimeDotNetUpdateFile, ".NET Framework update, packed as a stream"),
    keys(Setting::Runtime9XUrl, kRuntimeKindCount, "instead of the file: an http:// or https:// URL (a port allowed) to download the "
                                                          "runtime from; Runtime9XUrl only http://"),
    keys(Setting::RuntimeSize9X, kRuntimeKindCount, "size in bytes of the downloaded runtime (required with its URL)"),
    keys(Setting::Runtime9X, kRuntimeKindCount,
         "side-file keys; used as the file (or the URL when it starts with http:// or https://) when "
         "neither is given"),
    keys(Setting::Runtime9XSha256, kRuntimeKindCount,
         "the SHA-256 (64 hex digits) that the downloaded runtime must have beside its signature; needs the "
         "runtime's URL. build --pin-from DIR computes it from DIR's copy, named as the URL's last part"),
    heading("Dialogs"),
    key(Setting::CharFont, "dialog font face (default MS Sans Serif: with CharSet 0, the system's message font on NT)"),
    key(Setting::CharSet, "dialog font character set, 0-255 (default 0)"),
    key(Setting::CharSize, "dialog font size in points, 1-127 (default 8)"),
    key(Setting::CodePage, "the Windows code page that every stored text is converted to from the INI file's "
                           "UTF-8 (default: the one CharSet implies, 1252 for 0); a character it cannot show is an "
                           "error"),
    keys(Setting::VexaInitPrefix, 2, "around \"Vexa Installation\" in the stored initialisation caption"),
    heading("Languages"),
    key(Setting::VexaInitLangPrompt, "prompt of the language dialog"),
    key(Setting::VexaInitLangDefault, "the package's own language entry, e.g. English,1033"),
    key(Setting::Language, "further language entries (name,LANGID[,LANGID...]), up to the first missing"),
    key(Setting::TransformFile, "the .mst of each further language (LanguageFile<n> is accepted too)"),
    key(Setting::VexaInitLangAlwaysPrompt, "nonzero: always ask for the language"),
    heading("The launcher's own texts (Name: every language; Name<n>: Language<n>'s, in its code page)"),
    key(Setting::VexaInitCaption, "caption of the progress window (default: ProductName)"),
    key(Setting::VexaInitProgressText, "text of the progress window"),
    key(Setting::VexaInitDownloadText, "text of the progress window while a runtime downloads"),
    key(Setting::VexaPasswordCaption, "caption of the password dialog"),
    key(Setting::VexaPasswordPrompt, "prompt of the password dialog"),
    key(Setting::VexaPasswordWrong, "the password dialog's notice after a wrong password, in the prompt's place"),
    key(Setting::VexaInitLangCaption, "caption of the language dialog (default: ProductName)"),
    keys(Setting::VexaInitLangOk, 2, "the language dialog's OK and Cancel buttons"),
    key(Setting::VexaPasswordLabel, "the password dialog's \"Password:\" beside its field"),
    keys(Setting::VexaPasswordOk, 2, "the password dialog's OK and Cancel buttons"),
    key(Setting::VexaInitCancel, "the progress window's Cancel button"),
    key(Setting::VexaInitPrerequisiteText, "text of the progress window while a prerequisite installs (default "
                                           "\"Installing [Name]...\")"),
    key(Setting::PrerequisiteError, "the box of a failed runtime or prerequisite (default \"[Name] could not be "
                                    "installed (exit code [Code]).\")"),
    heading("Messages (empty: the launcher's built-in text)"),
    keys(Setting::AdminError, kMessagePartCount - 1,
         "message texts, at most 254 bytes each; ExistError may hold up to five %s"),
    heading("The packed file (its manifest, version resource and icon)"),
    key(Setting::ExecutionLevel, "requireAdministrator (default): Windows asks for administrator rights, which "
                                 "runtime installation and placement below Common Files need; highestAvailable: "
                                 "an administrator is asked and gets them, a plain user runs with his own; "
                                 "asInvoker: the user's own rights, nothing asked (a plain user then installs no "
                                 "runtime and cannot place the package below Common Files)"),
    key(Setting::CompanyName, "company shown in the file's properties (default: none)"),
    key(Setting::FileDescription, "description shown in the file's properties and Task Manager (default: "
                                  "\"<ProductName> Setup\")"),
    key(Setting::LegalCopyright, "copyright shown in the file's properties (default: none)"),
    key(Setting::OriginalFilename, "the file's original name in its properties, which application control "
                                   "rules match (default: the name of the output; empty: none)"),
    key(Setting::InternalName, "the file's internal name in its properties (default: the name of the output; "
                               "empty: none)"),
    key(Setting::Icon, "a .ico file: the icon of setup.exe in Explorer and the taskbar (default: the launcher's)"),
    heading("Log"),
    key(Setting::Log, "1 (default): every run writes a plain-text log of its decisions; 0: no log"),
    key(Setting::LogFolder, "the folder of the log (default: the temporary folder); it must exist"),
    heading("Unattended runs (setup.exe /quiet or /passive)"),
    key(Setting::UnattendedKeepExisting, "1: an installed other version is kept and the run ends (exit code "
                                         "1603); 0 (default): it is removed, as a user answering Yes would"),
    heading("Prerequisites (Prerequisite<n> and its keys, numbered from 1 up to the first missing)"),
    key(Setting::Prerequisite, "its name, shown in the progress window and logged"),
    key(Setting::PrerequisiteFile, "the installer to pack: an .exe, .msi or .msu"),
    key(Setting::PrerequisiteUrl, "or an http:// or https:// URL to download it from; it runs only with a trusted "
                                  "signature and its PrerequisiteHash"),
    key(Setting::PrerequisiteSize, "the download's size in bytes"),
    key(Setting::PrerequisiteHash, "the download's SHA-256, 64 hex digits (--pin-from fills it)"),
    key(Setting::PrerequisiteCheck, "what says it is installed: registry HKLM|HKCU\\Key\\Value (a trailing "
                                    "backslash: the key), product {ProductCode}, upgrade {UpgradeCode}, file PATH, "
                                    "netfx; none: it always runs"),
    key(Setting::PrerequisiteVersion, "the least version the check must find (v14.40.33810.00, a number, 4.8)"),
    key(Setting::PrerequisiteArchitecture, "x86 (default: any Windows), x64 or arm64"),
    key(Setting::PrerequisiteArgs, "its arguments in a person's run"),
    key(Setting::PrerequisiteQuietArgs, "its arguments under /quiet and /passive (default: PrerequisiteArgs; "
                                        "an .msi: /qn)"),
    key(Setting::PrerequisiteExitCodes, "CODE=success|restart|cancel|failure ... in front of the default: 0 and 1638 "
                                        "success, 3010 and 1641 restart, 1602 cancel, every other code a failure"),
};

// Counted here because the header declares kKeyHelp without a bound, so sizeof does not work on it
// elsewhere. The result is the number of rows, headings included, and not of keys: a group made by
// keys() counts once. Both constants are const at namespace scope and would be local to this
// source file without the extern declarations in setting_help.h, so that include has to stay.
const int kKeyHelpCount = sizeof kKeyHelp / sizeof kKeyHelp[0];

}  // namespace vexa
