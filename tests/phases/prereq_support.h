#pragma once
// Fixtures for the runtime, previous-version and restart phases: a launcher
// file that holds the runtime streams, with the package marker behind them,
// and a platform with an installed Windows Installer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fake_os/fake_os.h"
#include "handoff/previous_version.h"
#include "handoff/resume.h"
#include "payload/message_texts.h"
#include "prereq/runtime_phase.h"
#include "prereq/runtime_step.h"
#include "launcher/launch_sequence.h"
#include "run/stream_extraction.h"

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
    std::unique_ptr<Launch> owned = std::make_unique<Launch>(os);
    Launch& state = *owned;
    RuntimeStep step;
    std::string fileBytes;

    RuntimeFixture() {
        state.usePayloadSettings();
        os.provideVersionLibrary();
        os.fileVersions[kMsiDll] = {0x00020000, 0x0A280000};   // 2.0.2600.0
        buildCrcTable(state.streams);
        std::string name = "Product";
        std::copy(name.begin(), name.end(), block().fontBlock + 1);
    }

    ConfigBlock& block() { return state.payloadSettings.block(); }

    // A payload: first and second runtime stream (9x and NT, or .NET
    // Framework and update), then the package marker.
    void payload(const std::string& first, const std::string& second) {
        std::string a = storedStream(first), b = storedStream(second);
        bool dotNet = block().dotNetMode;
        block().streamSize9X = static_cast<int32_t>(dotNet ? b.size() : a.size());
        block().streamSizeNT = static_cast<int32_t>(dotNet ? a.size() : b.size());
        fileBytes = std::string(kStreamsStart) + a + b + kPackageMarker;
        attach();
        state.usePayloadSettings();
    }

    // The runtime of kind is downloaded from url.
    void url(RuntimeKind kind, const std::string& text, int32_t size) {
        LengthIndex index = kind == RuntimeKind::Runtime9X   ? kRuntime9XLength
                            : kind == RuntimeKind::RuntimeNT ? kRuntimeNTLength
                            : kind == RuntimeKind::RuntimeDotNet ? kRuntimeDotNetLength
                                                                 : kRuntimeDotNetUpdateLength;
        block().lengthTable[index] = static_cast<uint8_t>(text.size() + 1);
        RuntimeSource& source = kind == RuntimeKind::Runtime9X   ? block().runtime9X
                                : kind == RuntimeKind::RuntimeNT ? block().runtimeNT
                                : kind == RuntimeKind::RuntimeDotNet ? block().runtimeDotNet
                                                                     : block().runtimeDotNetUpdate;
        source.downloadSize = size;
        state.payloadSettings.setText(index, text.c_str());
    }

    // The streams start behind the marker "HEAD".
    void attach() {
        state.streams.selfFile.close();
        os.files[os.executable] = std::vector<uint8_t>(fileBytes.begin(), fileBytes.end());
        state.streams.selfFile.open(os, os.executable.c_str());
        state.streams.index.build(state.streams.selfFile, block(), 4);
    }

    // A side configuration file with this text.
    void sideFile(const std::string& text) {
        state.startUp.launcherFolder.set("C:\\Setup\\");
        os.setIni("C:\\Setup\\setup.ini", text);
        state.sideFileSettings.read(os, "C:\\Setup\\setup.exe");
        state.useSideFileSettings();
    }

    void requireMsi(uint32_t ms, uint32_t ls) {
        block().requiredVersionMS = ms;
        block().requiredVersionLS = ls;
    }

    // Where the index finds the package: the package marker when the runtime
    // streams are where their sizes say.
    std::string nextBytes(size_t count = sizeof kPackageMarker - 1) {
        std::string bytes(count, '\0');
        int32_t n = state.streams.selfFile.readAt(state.streams.index.package().offset, bytes.data(),
                                                  static_cast<int32_t>(count));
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
