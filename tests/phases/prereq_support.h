#pragma once
// Fixtures for the runtime, previous-version and restart phases: a launcher
// file whose read position stands at the runtime streams, with the package
// marker behind them, and a platform with an installed Windows Installer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fake_os/fake_os.h"
#include "launcher/launch_state.h"
#include "launcher/phases.h"
#include "payload/message_texts.h"

namespace vexa::test {

constexpr char kPackageMarker[] = "PACKAGE";
constexpr char kStreamsStart[] = "HEAD";
constexpr char kMsiDll[] = "C:\\windows\\system32\\MSI.DLL";

inline uint32_t referenceCrc(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// content followed by its CRC-32; an empty content is an absent stream.
inline std::string storedStream(const std::string& content) {
    if (content.empty()) return "";
    std::string stream = content;
    uint32_t crc = referenceCrc(content);
    for (int i = 0; i < 4; ++i) stream.push_back(static_cast<char>(crc >> (8 * i)));
    return stream;
}

struct RuntimeFixture {
    FakeOs os;
    std::unique_ptr<LaunchState> owned = std::make_unique<LaunchState>();
    LaunchState& state = *owned;
    std::string fileBytes;

    RuntimeFixture() {
        state.os = &os;
        os.provideVersionLibrary();
        os.fileVersions[kMsiDll] = {0x00020000, 0x0A280000};   // 2.0.2600.0
        BuildCrcTable(state);
        std::string name = "Product";
        std::copy(name.begin(), name.end(), state.config.fontBlock + 1);
    }

    // Payload mode: first and second runtime stream (9x and NT, or .NET
    // Framework and update), then the package marker; urls go behind it.
    void payload(const std::string& first, const std::string& second) {
        std::string a = storedStream(first), b = storedStream(second);
        bool dotNet = state.dotNetMode;
        state.config.streamSize9X = static_cast<int32_t>(dotNet ? b.size() : a.size());
        state.config.streamSizeNT = static_cast<int32_t>(dotNet ? a.size() : b.size());
        fileBytes = std::string(kStreamsStart) + a + b + kPackageMarker;
        attach();
        state.hasPayload = true;
    }

    // Stores url behind the payload and points source at it.
    void url(RuntimeSource& source, const std::string& text, int32_t size) {
        source.url.offset = static_cast<int64_t>(fileBytes.size());
        source.url.length = static_cast<uint32_t>(text.size() + 1);
        source.downloadSize = size;
        fileBytes += text;
        fileBytes.push_back('\0');
        int64_t position = state.selfFile.position();
        attach();
        state.selfFile.seekTo(position);
    }

    void attach() {
        state.selfFile.close();
        os.files[os.executable] = std::vector<uint8_t>(fileBytes.begin(), fileBytes.end());
        state.selfFile.attach(&os, os.openForReading(os.executable.c_str()));
        state.selfFile.seekTo(4);
    }

    // Side-configuration mode with the side file's text.
    void sideFile(const std::string& text) {
        state.hasPayload = false;
        state.iniPath.set("C:\\Setup\\setup.ini");
        state.launcherFolder.set("C:\\Setup\\");
        os.setIni(state.iniPath.c_str(), text);
    }

    void requireMsi(uint32_t ms, uint32_t ls) {
        state.config.requiredVersionMS = ms;
        state.config.requiredVersionLS = ls;
    }

    // What the read position stands at: the package marker when the runtime
    // streams were consumed exactly.
    std::string nextBytes(size_t count = sizeof kPackageMarker - 1) {
        std::string bytes(count, '\0');
        int32_t n = state.selfFile.read(bytes.data(), static_cast<int32_t>(count));
        bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return bytes;
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : os.boxes) texts.push_back(box.text);
        return texts;
    }
};

}  // namespace vexa::test
