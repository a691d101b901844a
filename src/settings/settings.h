#pragma once
// The settings of a run, as the phases ask for them. Two sources answer:
// ConfigBlockSettings over the payload's ConfigBlock (read once, when the run
// is configured) and SideFileSettings over the side configuration file
// (profile reads, most of them when the phase asks). A phase never asks which
// source it has; where the two truly differ, the difference is a question
// here (where the package comes from, whether a program stands in for a
// runtime stream).
//
// Every text is copied into the caller's buffer and cut at its capacity.

#include <cstddef>
#include <cstdint>

#include "format/code_pages.h"
#include "format/number_text.h"
#include "format/payload_index.h"
#include "format/payload_layout.h"
#include "format/payload_options.h"
#include "format/prerequisite.h"

namespace vexa {

enum class MessageId { AdminError, ExistError, SpaceError, CRCError, Reboot, Internet, MinVerMessage };

// The texts that a phase asks for when it needs them.
enum class SettingText {
    // The message texts, in the order of MessageId; empty: the built-in text.
    AdminError, ExistError, SpaceError, CRCError, Reboot, Internet, MinVerMessage,
    DefaultArguments,   // msiexec's arguments when the launcher got none
    PackageLocation,    // PackageSource::Location: the stored path
    ProductFile,        // PackageSource::BesideLauncher: the package named by the side file
    LanguagePrompt,     // the language dialog's prompt
    FirstLanguage,      // the package's own language entry; empty when none is configured
    // The product name as the ExistError question names it: the side file's
    // key read whole (the caption's copy is cut to the font block).
    FullProductName,
};

// The texts of a further language, by its number.
enum class NumberedText { FurtherLanguage, LanguageFile };

// Where the package that msiexec installs comes from.
enum class PackageSource {
    Packed,          // a stream of the payload, extracted below the common files folder
    Location,        // a path stored in the payload, handed to msiexec as it stands
    BesideLauncher,  // a file (or URL) named by the side file, relative to the launcher's folder
};

static_assert(static_cast<int>(SettingText::MinVerMessage) == static_cast<int>(MessageId::MinVerMessage),
              "the message texts come first, in the order of MessageId");

// How a runtime installer is offered.
struct RuntimeOffer {
    // The stream size field that belongs to the kind (trailer included): the
    // 9x field also holds the .NET update, the NT field the framework.
    int32_t streamSize = 0;
    // The side file names a program (or URL) in the kind's field: Runtime9X
    // or RuntimeDotNetUpdate, RuntimeNT or RuntimeDotNet.
    bool programNamed = false;
    bool downloaded = false;
    int32_t downloadSize = 0;

    bool offered() const { return streamSize > 0 || programNamed || downloaded; }
};

class Settings {
public:
    // --- known from the start ------------------------------------------------------
    // The caption of the progress window, the dialogs and the product's boxes.
    const char* productName() const { return values_.ProductName(); }
    const char* productCode() const { return values_.productCode.c_str(); }
    const char* productVersion() const { return values_.productVersion.c_str(); }
    // The placed package's name; its last three letters become MSI or MST.
    const char* packageFileName() const { return values_.packageFileName.c_str(); }
    // Set when the packed product stream is a transform of this package.
    const char* transformMsi() const { return values_.transformMSI.c_str(); }
    const char* charFont() const { return values_.CharFont(); }
    uint8_t charSet() const { return values_.CharSet(); }
    // Points, with kAlwaysAskLanguageBit.
    uint8_t charSize() const { return values_.CharSize(); }
    bool alwaysAskLanguage() const { return (charSize() & kAlwaysAskLanguageBit) != 0; }
    const char* initCaption() const { return values_.initCaption(); }
    uint8_t delayReboot() const { return values_.delayReboot; }
    bool removePrevious() const { return removePrevious_; }
    // The launcher's own file size that the payload expects; 0: not checked.
    int32_t expectedFileSize() const { return values_.expectedFileSize; }
    RequiredVersion requiredVersion() const { return {values_.requiredVersionMS, values_.requiredVersionLS}; }
    bool dotNetMode() const { return values_.dotNetMode; }
    // The stored password's length without its NUL; 0 when not locked.
    int32_t storedPasswordLength() const {
        return values_.passwordLength() > 1 ? values_.passwordLength() - 1 : 0;
    }
    const char* storedPassword() const { return values_.storedPassword; }
    bool locked() const { return storedPasswordLength() > 0; }
    // InstallerExitCode: the launcher ends with msiexec's exit code after msiexec ran.
    bool passInstallerExitCode() const { return (options_.flags & kPassInstallerExitCode) != 0; }
    // The run's log: whether it is written, and its folder (empty: the
    // temporary folder).
    bool logEnabled() const { return (options_.flags & kNoRunLog) == 0; }
    const char* logFolder() const { return options_.logFolder; }
    // UnattendedKeepExisting: an unattended run keeps an installed other
    // version (and ends) instead of removing it.
    bool unattendedKeepExisting() const { return (options_.flags & kUnattendedKeepExisting) != 0; }
    // The SHA-256 that the downloaded runtime of this kind must have beside
    // its signature. False when none is pinned; digest null when the pin is
    // unreadable (a side file's value that is no 64 hex digits): no file
    // matches it.
    bool runtimePin(RuntimeKind kind, const uint8_t*& digest) const {
        const int bit = 1 << static_cast<int>(kind);
        digest = (unreadablePins_ & bit) ? nullptr : options_.pins[static_cast<int>(kind)];
        return (options_.pinned & bit) != 0;
    }

    // A text the launcher shows of its own, in the language of that index
    // (0: the package's own; n: Language<n>), else the one for every
    // language; null: the window's own.
    const char* launcherText(LauncherText which, int32_t languageIndex) const {
        return vexa::launcherText(options_, which, languageIndex);
    }

    // A value of prerequisite entry number (from 1): its name (the entry is
    // there when it has one), file, check, arguments ...; null when the entry
    // has no such value. Both sources keep the entries in the options' texts.
    const char* prerequisiteText(int number, PrerequisiteKey key) const {
        return vexa::prerequisiteText(options_, static_cast<uint8_t>(key), number);
    }
    // The options record as read, in its stored form.
    const PayloadOptions& options() const { return options_; }
    // --- the code pages of the shown texts (format/code_pages.h) ------------------
    // A payload's own texts (the ConfigBlock's, and a launcher text for every
    // language) are in the code page that vexapack stored them in; a side
    // file's are in the user's, as the profile calls read them.
    uint32_t setupCodePage() const {
        if (!storedCodePages_) return kUserCodePage;
        return options_.textCodePage != 0 ? options_.textCodePage : codePageOfCharSet(charSet());
    }
    // A language entry as the settings gave it (its LANGIDs still on).
    uint32_t languageEntryCodePage(const char* entry) const {
        const bool ownCodePages = storedCodePages_ && (options_.flags & kLanguageEntriesInOwnCodePages) != 0;
        const uint32_t own = ownCodePages ? codePageOfLanguageEntry(entry) : 0;
        return own != 0 ? own : setupCodePage();
    }
    // The code page of launcherText(which, languageIndex): a language's own
    // text is in the code page of its entry's first LANGID.
    uint32_t launcherTextCodePage(LauncherText which, int32_t languageIndex);

    // --- read when a phase asks --------------------------------------------------------
    virtual void text(SettingText which, char* buffer, size_t capacity) = 0;
    void messageText(MessageId id, char* buffer, size_t capacity) {
        text(static_cast<SettingText>(id), buffer, capacity);
    }
    virtual PackageSource packageSource() = 0;

    // The language dialog has something to offer.
    bool hasFurtherLanguages() const { return values_.furtherLanguageCount() > 0; }
    // The further entry of that number (from 1); false when the list ended
    // before it (no entries left, an empty entry, a missing key, damage).
    bool furtherLanguage(int number, char* buffer, size_t capacity) {
        return numberedText(NumberedText::FurtherLanguage, number, buffer, capacity);
    }
    // PackageSource::BesideLauncher: the LanguageFile<number> of a further
    // language (a transform, or a whole package of that language).
    void languageFile(int number, char* buffer, size_t capacity) {
        numberedText(NumberedText::LanguageFile, number, buffer, capacity);
    }
    // False when there is no such text (or it is empty).
    virtual bool numberedText(NumberedText which, int number, char* buffer, size_t capacity) = 0;

    virtual RuntimeOffer runtime(RuntimeKind kind) = 0;
    // The runtime's URL (when it is downloaded), or the program that the side
    // file names for it. True when a program named by the side file stands in
    // for the runtime's stream.
    virtual bool runtimeLocation(RuntimeKind kind, char* buffer, size_t capacity) = 0;
    // True when the side file may configure the Windows Installer runtime's
    // switches ("InstMsi CmdLine"); buffer then holds them, or fallback.
    virtual bool runtimeSwitches(const char* fallback, char* buffer, size_t capacity) = 0;

protected:
    // Never deleted through the interface: both sources live in the launcher's records.
    ~Settings() = default;

    // What is known from the start, in the form that a ConfigBlock stores:
    // the ConfigBlock source reads its block into it, the side file source
    // fills the same fields from its keys (its further language count says
    // only whether there is a first one).
    ConfigBlock values_;
    bool removePrevious_ = false;
    // What a payload keeps in its options record (format/payload_options.h):
    // the ConfigBlock source reads the record into it, the side file source
    // fills it from the same keys.
    PayloadOptions options_;
    uint8_t unreadablePins_ = 0;   // side file: bit (1 << kind) for a pin that is no 64 hex digits
    // The texts are in the code pages that vexapack chose (a payload), not
    // in the user's (a side file).
    bool storedCodePages_ = false;
};

}  // namespace vexa
