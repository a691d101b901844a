#pragma once
// Options of a payload that the ConfigBlock has no place for. The block's
// layout is fixed (setups in use and the tools that read them rely on it),
// so vexapack puts these into a small record at the very end of the ".VEXA"
// section, behind the streams and their padding. It is read backwards from
// the section's end:
//
//   fields, fieldsLength bytes: each uint8 id, uint16 length, length bytes
//   uint16 fieldsLength (at most kMaxOptionFieldsLength)
//   uint32 flags (kPassInstallerExitCode, kNoRunLog, kUnattendedKeepExisting,
//                 kLanguageEntriesInOwnCodePages)
//   8 bytes tag "VexaOpt2"
//
// The first form of the record, still read, was the flags and the tag
// "VexaOpt1" alone: the flags stand in the same place in both. A section
// that ends in neither tag (every setup made before the record existed) has
// no options. All numbers are little-endian.
//
// A record whose fieldsLength exceeds the bound or the section is ignored as
// a whole. Fields are read in order: one of an unknown id, or of a known id
// with a length it cannot have, is skipped; one that runs past the fields'
// end ends the reading.
//
// The launcher's own texts (field kLauncherTextField) are kept as they stand
// in the record, and looked up when a window shows them: one walk over them
// for every text and language, instead of a place for each.

#include <cstddef>
#include <cstdint>

#include "format/byte_source.h"
#include "format/payload_layout.h"
#include "format/sha256.h"

namespace vexa {

constexpr uint8_t kPayloadOptionsTag[8] = {'V', 'e', 'x', 'a', 'O', 'p', 't', '2'};
// The flags-only first form.
constexpr uint8_t kPayloadOptionsFlagsOnlyTag[8] = {'V', 'e', 'x', 'a', 'O', 'p', 't', '1'};
constexpr uint32_t kPayloadOptionsFlagsOnlySize = 4 + 8;
// fieldsLength, flags and the tag.
constexpr uint32_t kPayloadOptionsTrailerSize = 2 + 4 + 8;
constexpr uint32_t kOptionFieldHeaderSize = 3;
constexpr uint32_t kMaxOptionFieldsLength = 16384;
constexpr uint32_t kMaxPayloadOptionsSize = kMaxOptionFieldsLength + kPayloadOptionsTrailerSize;

// The flags.
// The launcher ends with msiexec's exit code (InstallerExitCode=1).
constexpr uint32_t kPassInstallerExitCode = 1u << 0;
// The run writes no log (Log=0).
constexpr uint32_t kNoRunLog = 1u << 1;
// An unattended run keeps an installed other version and ends (UnattendedKeepExisting=1).
constexpr uint32_t kUnattendedKeepExisting = 1u << 2;
// Each language entry is stored in the code page of its first LANGID (an
// entry without one in the setup's), as the launcher texts of its language
// are. Without it every entry is in the setup's code page, as setups made
// before had them.
constexpr uint32_t kLanguageEntriesInOwnCodePages = 1u << 3;

// The field ids.
enum OptionFieldId : uint8_t {
    // kRuntimePinField + the RuntimeKind: the SHA-256 (32 bytes) that the
    // downloaded runtime of that kind must have.
    kRuntimePinField = 1,
    // The folder of the run's log (LogFolder), 1 to kMaxLogFolderLength bytes, no NUL.
    kLogFolderField = 5,
    // A text the launcher shows of its own: uint8 LauncherText, uint8
    // language (0: every language without its own; n: the language of
    // Language<n>), then the text in that language's code page and its NUL.
    kLauncherTextField = 6,
    // The code page of the setup's texts (CodePage), uint16. Without it they
    // are in the one that the setup's CharSet implies.
    kTextCodePageField = 7,
    // A value of a prerequisite entry: uint8 PrerequisiteKey, uint8 entry
    // number (from 1), then the text and its NUL. A packed entry's file
    // is a stream behind the transforms, in the entries' order; its
    // StreamSize says how long. Launchers made before these fields skip them.
    kPrerequisiteField = 8,
};
constexpr size_t kMaxLogFolderLength = 259;

// The launcher's own texts, in the order of their keys (VexaInitCaption ...
// VexaInitCancel); none given: the window's template text.
enum class LauncherText : uint8_t {
    InitCaption,       // the progress window's caption (default: the product's name)
    ProgressText,      // the progress window's text
    DownloadText,      // the progress window's text while a runtime downloads
    PasswordCaption,
    PasswordPrompt,
    PasswordNotice,    // replaces the prompt after a wrong password
    LanguageCaption,   // default: the product's name
    LanguageOk,
    LanguageCancel,
    PasswordLabel,     // "Password:" beside the password's field
    PasswordOk,
    PasswordCancel,
    InitCancel,        // the progress window's Cancel
    PrerequisiteText,  // the progress window's text while a prerequisite installs; [Name] is its name
    PrerequisiteError, // the box of a failed runtime or prerequisite; [Name] and [Code] are filled in
    Count,
};
constexpr int kLauncherTextCount = static_cast<int>(LauncherText::Count);
constexpr size_t kMaxLauncherTextLength = 519;
constexpr uint32_t kLauncherTextHeaderSize = kOptionFieldHeaderSize + 2;   // the NUL follows the text
// What the texts may take of the record beside every other field.
constexpr uint32_t kMaxLauncherTextsLength =
    kMaxOptionFieldsLength - kRuntimeKindCount * (kOptionFieldHeaderSize + kSha256Size) - kOptionFieldHeaderSize -
    kMaxLogFolderLength - (kOptionFieldHeaderSize + 2);

struct PayloadOptions {
    uint32_t flags = 0;
    uint8_t pinned = 0;   // bit (1 << RuntimeKind) set: pins[kind] holds its pin
    uint8_t pins[kRuntimeKindCount][kSha256Size] = {};
    char logFolder[kMaxLogFolderLength + 1] = {};   // empty: none
    uint16_t textCodePage = 0;                       // 0: none stored
    // The kLauncherTextField fields, as the record holds them. Reading
    // takes the record's whole tail in here first.
    uint32_t textsLength = 0;
    uint8_t texts[kMaxPayloadOptionsSize] = {};

    bool hasPin(RuntimeKind kind) const { return (pinned >> static_cast<int>(kind) & 1) != 0; }
};

// The options of the record that ends the section at sectionOffset with
// sectionSize bytes; all empty without one. Never reads outside the
// section. The source's position is kept.
void readPayloadOptions(ByteSource& source, uint32_t sectionOffset, uint32_t sectionSize, PayloadOptions& options);
// The launcher text fields of that record that the reader skips (a text it
// does not know, a length it cannot have, no closing NUL, cut off by the
// record's end): damage that vexapack inspect reports.
uint32_t refusedLauncherTexts(ByteSource& source, uint32_t sectionOffset, uint32_t sectionSize);
// The record's bytes (the "VexaOpt2" form) into record; returns their
// number. The record is bounded by construction: at most four pins, one
// folder of at most kMaxLogFolderLength bytes (a longer one is cut) and
// texts of at most kMaxLauncherTextsLength bytes.
uint32_t writePayloadOptions(const PayloadOptions& options, uint8_t (&record)[kMaxPayloadOptionsSize]);

// Adds a launcher text (length bytes, at most kMaxLauncherTextLength, no
// NUL) for language (0: every language). False when it does not fit.
bool addLauncherText(PayloadOptions& options, LauncherText which, uint8_t language, const char* text, size_t length);
// The text of that language, else the one for every language; null when
// neither is given. ownLanguage, when given, tells which of the two it is.
const char* launcherText(const PayloadOptions& options, LauncherText which, int32_t language,
                         bool* ownLanguage = nullptr);

// Adds a value of prerequisite entry number (1 to kMaxPrerequisites);
// shares the texts' room. False when it does not fit.
bool addPrerequisiteText(PayloadOptions& options, uint8_t key, uint8_t number, const char* text, size_t length);
// The value, or null when the entry has none.
const char* prerequisiteText(const PayloadOptions& options, uint8_t key, int number);

}  // namespace vexa
