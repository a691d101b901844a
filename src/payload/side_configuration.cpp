// Reading the side configuration file into the same settings that the
// ConfigBlock gives in payload mode.

#include "payload/side_configuration.h"

#include <cstring>

#include "base/fixed_text.h"
#include "launcher/phases.h"

namespace vexa {

// Builds the side file's path from the launcher's own path by swapping everything from the last
// dot for ".ini". On false the result is an empty string, provided the buffer has any room at all.
bool SideConfigurationPath(const char* modulePath, char* iniPath, size_t capacity) {
    if (capacity) iniPath[0] = '\0';
    const char* dot = std::strrchr(modulePath, '.');
    if (!dot) return false;
    size_t stem = static_cast<size_t>(dot - modulePath);
    // sizeof counts the terminating NUL, so the test covers the whole result: "C:\setup.exe" has a
    // stem of 8 and needs 8 + 5 = 13 bytes. Passing it is what keeps the unchecked memcpy below
    // inside the buffer.
    if (stem + sizeof(".ini") > capacity) return false;
    std::memcpy(iniPath, modulePath, stem);
    copyText(iniPath + stem, capacity - stem, ".ini");
    return true;
}

namespace {

// Every pointer that text() returns leads to the same work_ buffer, so the next call of text(),
// nonEmpty() or decimal() overwrites it. Callers must use or copy a value before they ask for
// another key.
class SideFile {
public:
    explicit SideFile(LaunchState& state) : state_(state) {}

    // Reads a text key into the shared 128-byte work text; returns it.
    const char* text(const char* key, const char* fallback = "") {
        state_.os->readProfileText(state_.iniPath.c_str(), kSideSection, key, fallback, work_.buffer(),
                                   work_.capacity());
        return work_.c_str();
    }
    bool nonEmpty(const char* key) { return text(key)[0] != '\0'; }
    int number(const char* key, int fallback) {
        return state_.os->readProfileInt(state_.iniPath.c_str(), kSideSection, key, fallback);
    }
    // A decimal key: its value when present and non-empty, else `unset`.
    int32_t decimal(const char* key, int32_t unset) {
        const char* value = text(key);
        // A missing key and an empty one both give `unset`, while an explicit "0" is parsed and
        // returned as 0.
        return value[0] ? ParseDecimal(value) : unset;
    }
    template <size_t N>
    void into(const char* key, FixedText<N>& target) {
        // Writes straight into the target and bypasses work_, so the value is limited by N instead
        // of 128 bytes, and a pointer from text() stays valid.
        state_.os->readProfileText(state_.iniPath.c_str(), kSideSection, key, "", target.buffer(), N);
    }

private:
    LaunchState& state_;
    FixedText<128> work_;
};

void SetStartValues(LaunchState& state) {
    ConfigBlock& config = state.config;
    // Clearing the whole block first lets the readers below set just what the side file mentions;
    // the stream sizes, for instance, stay 0 unless a runtime key is found.
    config = ConfigBlock{};
    config.lengthTable[kCharSet] = 0;
    config.lengthTable[kCharSize] = 8;
    state.removePrevious = false;
    state.downloadIndicator9X = state.downloadIndicatorNT = 0;
    state.downloadIndicatorDotNet = state.downloadIndicatorDotNetUpdate = 0;
}

void ReadRequiredVersion(LaunchState& state, SideFile& file) {
    const char* text = file.text("RuntimeUpdateVersion");
    // The update's version takes precedence. The second read reuses the same buffer, which does no
    // harm because the first value was empty.
    if (text[0] == '\0') text = file.text("RuntimeVersion");
    RequiredVersion version = ParseRequiredVersion(text);
    state.config.requiredVersionMS = version.ms;
    state.config.requiredVersionLS = version.ls;
}

// CharFont \0 ProductName \0 VexaInitPrefix "Vexa Installation" VexaInitSuffix \0,
// each string cut so that the three always fit the 256-byte block.
void ReadFontBlock(LaunchState& state, SideFile& file) {
    ConfigBlock& config = state.config;
    char* block = config.fontBlock;
    const size_t capacity = sizeof config.fontBlock;
    // Two bytes are held back so that the product name and the caption can each still store their
    // NUL after the longest possible font name.
    state.os->readProfileText(state.iniPath.c_str(), kSideSection, "CharFont", "MS Sans Serif", block, capacity - 2);
    config.lengthTable[kCharSet] = static_cast<uint8_t>(file.number("CharSet", 0));
    config.lengthTable[kCharSize] = static_cast<uint8_t>(file.number("CharSize", 8));
    // Must follow the CharSize assignment, which would otherwise wipe the flag: both share one
    // table entry.
    if (file.number("VexaInitLangAlwaysPrompt", 0) != 0) config.lengthTable[kCharSize] |= kAlwaysAskLanguageBit;

    // `used` counts each NUL. With "MS Sans Serif" it becomes 14, and a product name "Demo" raises
    // it to 19, where the caption starts.
    size_t used = std::strlen(block) + 1;
    used += copyText(block + used, capacity - used - 1, file.text("ProductName")) + 1;
    char* caption = block + used;
    size_t room = capacity - used;
    copyText(caption, room, file.text("VexaInitPrefix", "Initializing "));
    appendText(caption, room, "Vexa Installation");
    appendText(caption, room, file.text("VexaInitSuffix", " Wizard..."));
    // Continuing that example, the default caption has 13 + 17 + 10 = 40 characters, so the stored
    // length is 19 + 40 + 1 = 60.
    config.lengthTable[kFontBlockLength] = static_cast<uint8_t>(used + std::strlen(caption) + 1);
}

void ReadRuntimeKeys(LaunchState& state, SideFile& file) {
    ConfigBlock& config = state.config;
    // The 1 is a presence mark and no byte count; the side file has no embedded stream to measure.
    if (file.nonEmpty("RuntimeNT")) config.streamSizeNT = 1;
    state.downloadIndicatorNT = file.decimal("RuntimeSizeNT", state.downloadIndicatorNT);
    if (file.nonEmpty("Runtime9X")) config.streamSize9X = 1;
    DetectQuietSwitch(state, file.text("CmdLine"));
    state.downloadIndicator9X = file.decimal("RuntimeSize9X", state.downloadIndicator9X);
    if (file.nonEmpty("RuntimeDotNet")) {
        // The framework shares the NT field and its update, below, the 9x field, the same pairing
        // that StreamSizeOf uses.
        config.streamSizeNT = 1;
        state.dotNetMode = true;
    }
    if (file.nonEmpty("RuntimeDotNetUpdate")) config.streamSize9X = 1;
    state.downloadIndicatorDotNet = file.decimal("RuntimeSizeDotNet", state.downloadIndicatorDotNet);
    state.downloadIndicatorDotNetUpdate =
        file.decimal("RuntimeSizeDotNetUpdate", state.downloadIndicatorDotNetUpdate);
}

}  // namespace

Next ReadSideConfiguration(LaunchState& state) {
    SetStartValues(state);
    // A launcher path without "." names no side file: there is nothing to
    // install, exactly as when the file is missing.
    if (!SideConfigurationPath(state.modulePath.c_str(), state.iniPath.buffer(), state.iniPath.capacity())) {
        state.exitCode = kExitNormal;
        return Next::Stop;
    }
    SideFile file(state);
    ReadRequiredVersion(state, file);
    ReadFontBlock(state, file);
    ReadRuntimeKeys(state, file);
    file.into("ProductCode", state.config.ProductCode);
    file.into("ProductVersion", state.config.ProductVersion);
    file.into("TransformMSI", state.config.TransformMSI);
    // Just the value 1 turns this on; other nonzero numbers leave it off.
    state.removePrevious = file.number("Remove Previous", 0) == 1;
    state.delayReboot = static_cast<uint8_t>(file.number("DelayReboot", 0));
    // Without both a product code and a version there is no product to install, so the run ends
    // with the normal exit code and no message.
    if (state.config.ProductCode.empty() || state.config.ProductVersion.empty()) {
        state.exitCode = kExitNormal;
        return Next::Stop;
    }
    return Next::Continue;
}

}  // namespace vexa
