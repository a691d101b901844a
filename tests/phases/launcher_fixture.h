#pragma once
// The launcher's records over the scripted platform, with helpers to give the
// launcher's own file some bytes, to choose the settings' source and to
// read what the run did.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_os/fake_os.h"
#include "handoff/command_line.h"
#include "handoff/placement.h"
#include "launcher/launch_sequence.h"
#include "payload_image.h"
#include "run/messages.h"
#include "run/stream_extraction.h"

namespace vexa::test {

class LauncherTest : public ::testing::Test {
protected:
    FakeOs os;
    Launch state{os};

    // A new run over the same platform, as a fresh process would start.
    void renewState() {
        state.~Launch();
        new (&state) Launch(os);
    }

    void SetUp() override {
        state.startUp.modulePath.set(os.executable.c_str());
        state.startUp.launcherFolder.set("C:\\Setup\\");
        state.usePayloadSettings();
    }

    ConfigBlock& block() { return state.payloadSettings.block(); }

    // The side file beside the launcher holds ini; the run is configured from it.
    void useSideFile(const std::string& ini) {
        os.setIni("C:\\Setup\\setup.ini", ini);
        state.sideFileSettings.read(os, state.startUp.modulePath.c_str());
        state.useSideFileSettings();
    }

    // Makes the launcher's own file hold bytes and opens it at offset 0.
    void setSelfFile(const std::vector<uint8_t>& bytes) {
        state.streams.selfFile.close();
        os.files[os.executable] = bytes;
        state.streams.selfFile.open(os, os.executable.c_str());
    }

    static std::vector<uint8_t> bytesOf(const std::string& text, bool withNul = true) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        if (withNul) bytes.push_back(0);
        return bytes;
    }

    std::string lastBoxText() const { return os.boxes.empty() ? "" : os.boxes.back().text; }
};

// A whole run from a fresh start: no launcher path and no settings yet, the
// common files folder of a Western system, and a payload whose size the
// launcher does not check. Each suite gives spec its package.
class WholeRunTest : public LauncherTest {
protected:
    static constexpr char kCommonFiles[] = "C:\\Program Files\\Common Files";
    PayloadSpec spec;

    void SetUp() override {
        LauncherTest::SetUp();
        state.startUp.modulePath.clear();
        state.startUp.launcherFolder.clear();
        state.run.settings = nullptr;
        os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                       "CommonFilesDir", kCommonFiles);
        spec.expectedFileSize = -1;
    }
};

}  // namespace vexa::test
