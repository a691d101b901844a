#pragma once
// The settings of a launcher without payload: the side configuration file,
// the launcher's path with the extension ".ini", section "VexaInstaller".
// The keys of the start-up are read when the run is configured; every other
// key is read when a phase asks for it. Every key name of the side file is
// written in side_file_settings.cpp and nowhere else.

#include <cstddef>
#include <cstdint>

#include "base/fixed_text.h"
#include "format/payload_layout.h"
#include "os/registry.h"
#include "settings/settings.h"

namespace vexa {

// Replaces everything from the last "." of path by ".ini". False when the path
// has no "." or the result does not fit.
bool sideConfigurationPath(const char* modulePath, char* iniPath, size_t capacity);

class SideFileSettings final : public Settings {
public:
    // Reads the start-up keys of the side file beside modulePath. False when
    // there is nothing to install: no side file name, or an empty
    // ProductCode or ProductVersion.
    bool read(Registry& profiles, const char* modulePath);

    const char* iniPath() const { return iniPath_; }
    // The configured default arguments hide the launcher's window too.
    bool quietByDefault() const { return quietByDefault_; }

    void text(SettingText which, char* buffer, size_t capacity) override;
    PackageSource packageSource() override { return PackageSource::BesideLauncher; }
    bool numberedText(NumberedText which, int number, char* buffer, size_t capacity) override;
    RuntimeOffer runtime(RuntimeKind kind) override;
    bool runtimeLocation(RuntimeKind kind, char* buffer, size_t capacity) override;
    bool runtimeSwitches(const char* fallback, char* buffer, size_t capacity) override;

private:
    // All set by read; the launcher's records that hold the settings are zero-filled.
    Registry* profiles_;
    char iniPath_[256];
    bool quietByDefault_;
    bool programNamed9XField_;   // Runtime9X or RuntimeDotNetUpdate
    bool programNamedNTField_;   // RuntimeNT or RuntimeDotNet
    int32_t downloadSizes_[4];   // by RuntimeKind

    size_t readText(const char* key, const char* fallback, char* buffer, size_t capacity);
    // A key that is missing reads as empty.
    size_t readText(const char* key, char* buffer, size_t capacity);
    int readNumber(const char* key, int fallback);
    void readFontBlock();
    void readRuntimeKeys();
    void readOptions();
    void readLauncherTexts();
    void readPrerequisites();
};

}  // namespace vexa
