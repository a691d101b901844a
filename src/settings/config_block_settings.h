#pragma once
// The settings of a payload: the ConfigBlock, its stored texts and the
// language list, all read once when the run is configured. Nothing is read
// from the file again later.

#include "base/fixed_text.h"
#include "format/byte_source.h"
#include "format/config_block.h"
#include "format/payload_options.h"
#include "format/payload_layout.h"
#include "os/system.h"
#include "settings/settings.h"
#include "settings/stored_language_list.h"

namespace vexa {

class ConfigBlockSettings final : public Settings {
public:
    // A payload always offers to remove another installed version.
    ConfigBlockSettings() {
        removePrevious_ = true;
        storedCodePages_ = true;
    }

    // Reads the block, its texts and the language list from the source's
    // position (the section's first byte); the position then stands at the
    // first runtime stream. False when the block is unreadable or corrupt,
    // which includes a package name that is no plain file name (system
    // tells the double-byte characters of the code page).
    bool read(ByteSource& source, System& system);
    // The language list alone, from the source's position.
    void readLanguages(ByteSource& source) {
        languages_.read(source, values_.length(kLanguagePromptLength), values_.length(kFirstLanguageLength),
                        values_.furtherLanguageCount());
    }

    // The options record at the end of the section (format/payload_options.h);
    // the source's position is kept.
    void readOptions(ByteSource& source, const PayloadSection& section) {
        readPayloadOptions(source, section.rawOffset, section.rawSize, options_);
    }

    // The block and the options as read; tests set up settings through them.
    ConfigBlock& block() { return values_; }
    PayloadOptions& options() { return options_; }
    // The stored text whose length the LengthTable holds at index (a message
    // text, the package location or a runtime URL).
    void setText(LengthIndex index, const char* text);

    void text(SettingText which, char* buffer, size_t capacity) override;
    PackageSource packageSource() override {
        return values_.hasPackageLocation() ? PackageSource::Location : PackageSource::Packed;
    }
    bool numberedText(NumberedText which, int number, char* buffer, size_t capacity) override;
    RuntimeOffer runtime(RuntimeKind kind) override;
    bool runtimeLocation(RuntimeKind kind, char* buffer, size_t capacity) override;
    bool runtimeSwitches(const char*, char*, size_t) override { return false; }

private:
    StoredLanguageList languages_;
};

}  // namespace vexa
