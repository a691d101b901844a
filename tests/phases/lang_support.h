#pragma once
// Fixtures for the language step: a launcher file that holds the language
// list, followed by a marker that shows where the reading of the list ended.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fake_os/fake_os.h"
#include "launcher/launch_sequence.h"
#include "settings/stored_language_list.h"

namespace vexa::test {

constexpr char kListEndMarker[] = "RUNTIME";

struct LanguageList {
    std::string prompt;
    std::string first;
    std::vector<std::string> further;
};

inline void appendStored(std::vector<uint8_t>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// The stored list: prompt and first entry with their NULs, then each further
// entry behind a 16-bit length, then the marker.
inline std::vector<uint8_t> storedList(const LanguageList& list) {
    std::vector<uint8_t> bytes;
    appendStored(bytes, list.prompt);
    appendStored(bytes, list.first);
    for (const std::string& entry : list.further) {
        uint16_t length = static_cast<uint16_t>(entry.size() + 1);
        bytes.push_back(static_cast<uint8_t>(length));
        bytes.push_back(static_cast<uint8_t>(length >> 8));
        appendStored(bytes, entry);
    }
    bytes.insert(bytes.end(), kListEndMarker, kListEndMarker + sizeof kListEndMarker - 1);
    return bytes;
}

struct LanguageFixture {
    FakeOs os;
    std::unique_ptr<Launch> state = std::make_unique<Launch>(os);

    LanguageFixture() = default;

    ConfigBlock& block() { return state->payloadSettings.block(); }

    // A payload: the file holds the list at offset 0, the lengths are in the
    // LengthTable; the list is read as the configuration reads it.
    void payload(const LanguageList& list, std::vector<uint8_t> bytes = {}) {
        if (bytes.empty()) bytes = storedList(list);
        os.files[os.executable] = bytes;
        state->streams.selfFile.open(os, os.executable.c_str());
        ConfigBlock& config = block();
        config.lengthTable[kLanguagePromptLength] = static_cast<uint8_t>(list.prompt.size() + 1);
        config.lengthTable[kFirstLanguageLength] = static_cast<uint8_t>(list.first.size() + 1);
        config.lengthTable[kFurtherLanguageCount] = static_cast<uint8_t>(list.further.size());
        config.lengthTable[kCharSize] = 8;
        state->payloadSettings.readLanguages(state->streams.selfFile);
        state->usePayloadSettings();
    }

    // A side configuration file with the given INI text.
    void side(const std::string& ini) {
        os.setIni("C:\\Setup\\setup.ini", ini);
        state->sideFileSettings.read(os, "C:\\Setup\\setup.exe");
        state->useSideFileSettings();
    }

    // The bytes that follow where the reading of the list ended.
    std::string rest() {
        char buffer[64] = {};
        int32_t n = state->streams.selfFile.read(buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
};

}  // namespace vexa::test
