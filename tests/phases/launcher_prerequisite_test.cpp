// The prerequisites in whole runs: where they stand in the run, and how a
// restart one of them asked for ends the run in each mode.

#include <string>

#include "format/payload_options.h"
#include "format/prerequisite.h"
#include "handoff/resume.h"
#include "launcher_fixture.h"
#include "payload/message_texts.h"
#include "payload_image.h"

namespace vexa::test {
namespace {

constexpr char kToolKey[] = "SOFTWARE\\Vendor\\Tool";
constexpr char kTool[] = "C:\\Tools\\tool.exe";

class PrerequisiteRun : public WholeRunTest {
protected:
    void SetUp() override {
        WholeRunTest::SetUp();
        spec.package = std::vector<uint8_t>(5000, 7);
        os.exitCodes = {3010, 0};   // the tool asks for a restart, msiexec succeeds
    }

    // One entry, named by its path (as a side file names one), that its run
    // installs; then the product.
    int run(const std::string& commandLine, bool installs = true) {
        PayloadOptions options;
        auto put = [&](PrerequisiteKey key, const std::string& value) {
            addPrerequisiteText(options, static_cast<uint8_t>(key), 1, value.data(), value.size());
        };
        put(PrerequisiteKey::Name, "Tool");
        put(PrerequisiteKey::File, kTool);
        put(PrerequisiteKey::Check, std::string("registry HKLM\\") + kToolKey + "\\Version");
        uint8_t record[kMaxPayloadOptionsSize];
        const uint32_t size = writePayloadOptions(options, record);
        spec.expectedFileSize = 0;
        PayloadImage image = BuildImage(spec, static_cast<uint32_t>(BuildSectionData(spec).size() + size));
        std::copy(record, record + size, image.bytes.end() - size);
        renewState();
        os.commandLineText = "\"C:\\Setup\\setup.exe\" " + commandLine;
        os.files[os.executable] = image.bytes;
        os.onStart = [this, installs](const StartedProgram& start) {
            if (installs && start.program == kTool) os.setRegistry(RegistryRoot::LocalMachine, kToolKey, "Version", "1");
        };
        return runLauncher(state);
    }
    std::string resume() { return os.registryText(RegistryRoot::CurrentUser, kRunOnceKey, kResumeValueName); }
};

TEST_F(PrerequisiteRun, ARestartRequestInstallsTheProductAndRestartsAfterIt) {
    const struct {
        const char* tail;
        uint32_t msiexec;
        int exitCode;
        int restarts;
        size_t questions;
    } rows[] = {
        {"/quiet /norestart", 0, 3010, 0, 0},
        {"/quiet", 0, 1641, 1, 0},
        {"/quiet", 1603, 1603, 0, 0},   // a failed product is told, not hidden by the restart
        {"", 0, 0, 1, 1},               // a person is asked, and answers Yes
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.tail) + " " + std::to_string(row.msiexec));
        os.exitCodes = {3010, row.msiexec};
        os.boxAnswers = {kAnswerYes};
        os.restartRequests = 0;
        os.boxes.clear();
        os.started.clear();
        os.registry.erase(registryPath(RegistryRoot::LocalMachine, kToolKey));
        EXPECT_EQ(run(row.tail), row.exitCode);
        ASSERT_EQ(os.started.size(), 2u);
        EXPECT_EQ(os.started[0].program, kTool);
        EXPECT_NE(os.started[1].program.find("msiexec.exe"), std::string::npos);
        EXPECT_EQ(os.restartRequests, row.restarts);
        EXPECT_EQ(os.boxes.size(), row.questions);
        if (row.questions) EXPECT_EQ(os.boxes[0].text, VEXA_TEXT_REBOOT);
        EXPECT_EQ(resume(), "") << "all is installed: nothing resumes";
    }
}

TEST_F(PrerequisiteRun, AnEntryFoundOnlyAfterTheRestartRegistersSetupToRunAgain) {
    EXPECT_EQ(run("/quiet /norestart /log C:\\l.log PROP=1", false), 3010);
    ASSERT_EQ(os.started.size(), 1u) << "the product waits for the restart";
    EXPECT_EQ(resume(), "\"C:\\Setup\\setup.exe\" /quiet /norestart /log \"C:\\l.log\" PROP=1");

    os.started.clear();
    os.exitCodes = {3010};
    EXPECT_EQ(run("/quiet /password=secret", false), 1641);
    EXPECT_EQ(resume(), "\"C:\\Setup\\setup.exe\" /quiet") << "no password in the registry";
}

}  // namespace
}  // namespace vexa::test
