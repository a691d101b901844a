// The runtime installation against the scripted platform: where each
// installer comes from, the switches, the exit codes, the restart question
// and where the package stream is found after the step.

#include <gtest/gtest.h>

#include <cstring>

#include "net/download.h"
#include "prereq/runtime_installation.h"
#include "prereq_support.h"

namespace vexa {
namespace {

using test::RuntimeFixture;

// Major version in the high half, minor in the low half: 2.0.
constexpr uint32_t kMsi20 = 0x00020000;
// The fake's first random bytes are all 1: the first folder's name.
constexpr char kFirstFolder[] = "C:\\Temp\\KVB0101010101010101";
// The sixteen digits are eight random bytes in hexadecimal. A second draw gives bytes of 2, hence
// a name ending in 0202020202020202.
constexpr char kFirstRuntime[] = "C:\\Temp\\KVB0101010101010101\\KVB.exe";

// A payload run on Windows NT that needs the NT runtime.
struct NtPayload : RuntimeFixture {
    NtPayload() {
        // With no file versions MSI.DLL reads as version 0, which is older than the 2.0 required
        // next, so the runtime has to run.
        os.fileVersions.clear();
        requireMsi(kMsi20, 0);
        payload("nine-x runtime", "nt runtime bytes");
    }
    Next run() { return ensureRuntime(state.runtime); }
};

TEST(RuntimeInstallation, NtRuntimeRunsLockedFromAPrivateFolderAndBothAreRemoved) {
    NtPayload f;
    std::string content;
    bool lockedDuringRun = false;
    // Called while the installer is running. The file's content and lock have to be captured here,
    // because both are gone when run() returns.
    f.os.onStart = [&](const test::StartedProgram& start) {
        content = f.os.fileText(start.program);
        lockedDuringRun = f.os.isLocked(start.program);
    };
    EXPECT_EQ(f.run(), Next::Continue);
    ASSERT_EQ(f.os.started.size(), 1u);
    EXPECT_EQ(f.os.started[0].program, kFirstRuntime);
    EXPECT_EQ(f.os.started[0].parameters, "/q /r:n");
    EXPECT_EQ(content, "nt runtime bytes");
    EXPECT_TRUE(lockedDuringRun) << "the extracted file could be swapped before it runs";
    // The flag tells whether the folder was created with restricted access. Comparing the whole
    // map also proves that no second folder was made.
    EXPECT_EQ(f.os.privateFolders, (std::map<std::string, bool>{{kFirstFolder, true}}));
    EXPECT_FALSE(f.os.fileExists(kFirstRuntime));
    EXPECT_EQ(f.os.removedFolders, std::vector<std::string>{kFirstFolder});
    EXPECT_EQ(f.os.lockedFiles, 0);
    EXPECT_EQ(f.os.tempFileCounter, 0) << "no file of a predictable name";
    // The package has to be next in the file although the runtime step read one stream and passed
    // over the other.
    EXPECT_EQ(f.nextBytes(), "PACKAGE");
    EXPECT_FALSE(f.state.run.rebootPending);
    EXPECT_TRUE(f.os.boxes.empty());
}

TEST(RuntimeInstallation, NineXRuntimeIsExtractedAndTheNtStreamSkipped) {
    NtPayload f;
    // The payload is the same as for Windows NT; the platform alone selects the 9x stream, which
    // lies ahead of the NT one.
    f.os.ntPlatform = false;
    std::string content;
    f.os.onStart = [&](const test::StartedProgram& start) { content = f.os.fileText(start.program); };
    EXPECT_EQ(f.run(), Next::Continue);
    EXPECT_EQ(content, "nine-x runtime");
    // Windows 9x keeps no access lists.
    EXPECT_EQ(f.os.privateFolders, (std::map<std::string, bool>{{kFirstFolder, false}}));
    EXPECT_EQ(f.nextBytes(), "PACKAGE");
}

TEST(RuntimeInstallation, ATakenFolderNameIsNeverUsed) {
    NtPayload f;
    f.os.folders.push_back(kFirstFolder);   // planted, or left by an earlier run
    f.os.files[kFirstRuntime] = {'x'};
    EXPECT_EQ(f.run(), Next::Continue);
    ASSERT_EQ(f.os.started.size(), 1u);
    // The first name exists, so a new one is drawn. The old folder is not reused even though it
    // could be written to, and its file keeps its content.
    EXPECT_EQ(f.os.started[0].program, "C:\\Temp\\KVB0202020202020202\\KVB.exe");
    EXPECT_EQ(f.os.fileText(kFirstRuntime), "x");
}

TEST(RuntimeInstallation, NoFolderOfOurOwnIsACorruptInstallation) {
    // There are two ways to end without a folder: the random generator fails, or it works but the
    // names it draws already exist.
    for (bool generator : {false, true}) {
        NtPayload f;
        f.os.randomWorks = generator;
        if (generator) {   // every name it draws is taken
            for (char i = '1'; i <= '8'; ++i) {
                std::string name = "C:\\Temp\\KVB";
                // The braces matter: they make a string of the two characters '0' and i, while
                // parentheses would read '0' as a repeat count of 48. Eight pairs give a name such
                // as 0303030303030303. The name made of 09 stays free, so stopping shows that no
                // ninth name is tried.
                for (int pair = 0; pair < 8; ++pair) name += std::string{'0', i};
                f.os.folders.push_back(name);
            }
        }
        EXPECT_EQ(f.run(), Next::Stop);
        ASSERT_EQ(f.os.boxes.size(), 1u);
        EXPECT_EQ(f.os.boxes[0].text, VEXA_TEXT_CORRUPT);
        EXPECT_TRUE(f.os.started.empty());
    }
}

// Windows Installer's conventions: a code that is neither success, restart
// nor cancel is a failure, never a restart that would hide it.
TEST(RuntimeInstallation, ExitCodesAndTheRestartQuestion) {
    // One installer exit code and what must follow from it. An answer of 0 means that no reply is
    // scripted, because no question is expected.
    struct Row {
        const char* name;
        uint32_t exitCode;
        int answer;
        bool delayReboot;
        Next next;
        bool rebootPending;
        const char* box;   // null: none
        bool cancelled = false;
    };
    const char* failed1603 = "Windows Installer could not be installed (exit code 1603).";
    // 3010, 1641 and 8192 all ask for a restart. Yes continues with rebootPending set, No stops
    // and counts as a cancel. delayReboot sets rebootPending without asking, but does not turn
    // 1603 into a success.
    const Row rows[] = {
        {"success", 0, 0, false, Next::Continue, false, nullptr},
        {"1638: a newer one is there", 1638, 0, false, Next::Continue, false, nullptr},
        {"3010, Yes", 3010, kAnswerYes, false, Next::Continue, true, VEXA_TEXT_REBOOT},
        {"3010, No", 3010, kAnswerNo, false, Next::Stop, false, VEXA_TEXT_REBOOT, true},
        {"1641, Yes", 1641, kAnswerYes, false, Next::Continue, true, VEXA_TEXT_REBOOT},
        {"8192: .NET 1.x asks for a restart", 8192, kAnswerYes, false, Next::Continue, true, VEXA_TEXT_REBOOT},
        {"delayReboot postpones without a question", 3010, 0, true, Next::Continue, true, nullptr},
        {"1603 is a failure", 1603, 0, false, Next::Stop, false, failed1603},
        {"1603 is a failure with delayReboot too", 1603, 0, true, Next::Stop, false, failed1603},
        {"1 is a failure", 1, 0, false, Next::Stop, false, "Windows Installer could not be installed (exit code 1)."},
        {"1602 is a cancel", 1602, 0, false, Next::Stop, false, nullptr, true},
    };
    for (const Row& row : rows) {
        NtPayload f;
        f.state.run.delayReboot = row.delayReboot;
        f.os.exitCodes = {row.exitCode};
        if (row.answer) f.os.boxAnswers = {row.answer};
        EXPECT_EQ(f.run(), row.next) << row.name;
        // The run's own exit code stays 0 even after a failure. The outcome is carried by Next and
        // the two flags, and the installer's code appears in the box.
        EXPECT_EQ(f.state.run.exitCode, 0) << row.name;
        EXPECT_EQ(f.state.run.rebootPending, row.rebootPending) << row.name;
        EXPECT_EQ(f.state.run.cancelled != 0, row.cancelled) << row.name;
        ASSERT_EQ(f.os.boxes.size(), row.box ? 1u : 0u) << row.name;
        if (row.box) {
            EXPECT_EQ(f.os.boxes[0].text, row.box) << row.name;
            EXPECT_EQ(f.os.boxes[0].caption, "Product");
            EXPECT_EQ(f.os.boxes[0].style, row.box == VEXA_TEXT_REBOOT ? kBoxYesNo : kBoxOk) << row.name;
        }
        // delayReboot also changes the switches, so that the installer itself puts the restart
        // off.
        EXPECT_EQ(f.os.started[0].parameters, row.delayReboot ? "/c:\"msiinst /delayrebootq\"" : "/q /r:n")
            << row.name;
        EXPECT_FALSE(f.os.fileExists(f.os.started[0].program)) << row.name;
    }
}

TEST(RuntimeInstallation, NeedsServicePackShowsMinVerMessageAndLeavesNothingBehind) {
    NtPayload f;
    // This code has a message of its own; it must not end in the general failure text that quotes
    // the exit code.
    f.os.exitCodes = {kExitNeedsServicePack};
    EXPECT_EQ(f.run(), Next::Stop);
    EXPECT_EQ(f.state.run.exitCode, 0);
    ASSERT_EQ(f.os.boxes.size(), 1u);
    EXPECT_EQ(f.os.boxes[0].text, VEXA_TEXT_MIN_VER_MESSAGE);
    EXPECT_EQ(f.os.boxes[0].caption, "Product");
    EXPECT_FALSE(f.os.fileExists(kFirstRuntime));
    EXPECT_EQ(f.os.removedFolders, std::vector<std::string>{kFirstFolder});
    EXPECT_EQ(f.os.lockedFiles, 0);
}

// Our writing handle closes before the lock is taken; whatever another
// process does to the file in that moment, nothing but the written bytes runs.
TEST(RuntimeInstallation, RuntimeChangedBetweenItsExtractionAndItsLockNeverRuns) {
    struct Row {
        const char* name;
        std::function<void(std::string&)> change;
    };
    // The three changes need different checks. Appending keeps all the written bytes as a prefix,
    // so checking just that prefix would miss it; overwriting keeps the length, so comparing sizes
    // would miss it.
    const Row rows[] = {
        {"appended", [](std::string& bytes) { bytes += "MZ payload"; }},
        {"overwritten, same length", [](std::string& bytes) { bytes[0] = 'N'; }},
        {"truncated", [](std::string& bytes) { bytes.resize(3); }},
    };
    for (const Row& row : rows) {
        NtPayload f;
        // Runs in the gap between the closing of the writing handle and the lock, and rewrites the
        // file there.
        f.os.onWriterClosed = [&](const std::string& path) {
            // Files other than the runtime may be closed too; those must stay as they were
            // written.
            if (path != kFirstRuntime) return;
            std::string bytes = f.os.fileText(path);
            row.change(bytes);
            f.os.files[path].assign(bytes.begin(), bytes.end());
        };
        EXPECT_EQ(f.run(), Next::Stop) << row.name;
        EXPECT_EQ(f.state.run.exitCode, 0) << row.name;
        EXPECT_TRUE(f.os.started.empty()) << row.name;
        ASSERT_EQ(f.os.boxes.size(), 1u) << row.name;
        EXPECT_EQ(f.os.boxes[0].text, VEXA_TEXT_CRC_ERROR) << row.name;
        EXPECT_FALSE(f.os.fileExists(kFirstRuntime)) << row.name;
        EXPECT_EQ(f.os.removedFolders, std::vector<std::string>{kFirstFolder}) << row.name;
        EXPECT_EQ(f.os.lockedFiles, 0) << row.name;
    }
}

TEST(RuntimeInstallation, WininitStampChangeInTheWindowsFolderOnNineXIsARestartRequest) {
    // touched is the file whose write time changes while the installer runs; asks tells whether
    // that must lead to the restart question.
    struct Row {
        const char* windowsFolder;
        const char* touched;
        bool asks;
    };
    // Windows 9x applies WININIT.INI from the Windows folder only; 0x83 0x5C
    // is one Japanese character whose trail byte is a backslash.
    const Row rows[] = {
        {"C:\\windows", "C:\\windows\\WININIT.INI", true},
        {"C:\\windows\\", "C:\\windows\\WININIT.INI", true},
        {"C:\\\x83\\", "C:\\\x83\\\\WININIT.INI", true},
        {"C:\\windows", "C:\\windows\\system32\\WININIT.INI", false},
    };
    for (const Row& row : rows) {
        NtPayload f;
        f.os.ntPlatform = false;
        // Marks 0x83 as the first half of a two-byte character. The folder of the third row then
        // ends in a character, not in a separator, so a backslash still has to be added, while the
        // second row's folder must not get another one.
        f.os.leadBytes = {0x83};
        f.os.windowsFolderPath = row.windowsFolder;
        const std::string wininit = row.touched;
        f.os.fileWriteTimes[wininit] = 100;
        // The time moves from 100 to 200 during the run, so it has to be read once before the
        // start and once after it.
        f.os.onStart = [&](const test::StartedProgram&) { f.os.fileWriteTimes[wininit] = 200; };
        // No makes the question visible in the result: a run that asks stops, and a run that does
        // not ask continues.
        f.os.boxAnswers = {kAnswerNo};
        EXPECT_EQ(f.run(), row.asks ? Next::Stop : Next::Continue) << row.touched;
        EXPECT_EQ(f.os.boxes.size(), row.asks ? 1u : 0u) << row.touched;
        if (row.asks && !f.os.boxes.empty()) EXPECT_EQ(f.os.boxes[0].text, VEXA_TEXT_REBOOT);
    }
}

TEST(RuntimeInstallation, DamagedStreamOrFullDiskEndsTheRunAndDeletesTheFile) {
    for (bool fullDisk : {false, true}) {
        NtPayload f;
        if (fullDisk) {
            // Three bytes cannot hold the sixteen of "nt runtime bytes", so the extraction fails
            // for want of space.
            f.os.diskSpace = 3;
        } else {
            // 4 passes the bytes ahead of the streams and streamSize9X the first stream; 2 then
            // lands on the third byte of the NT stream. Flipping one bit keeps all sizes and
            // breaks just the checksum.
            f.fileBytes[4 + f.block().streamSize9X + 2] ^= 0x01;   // one byte of the NT stream
            f.attach();
        }
        EXPECT_EQ(f.run(), Next::Stop);
        EXPECT_EQ(f.state.run.exitCode, 0);
        ASSERT_EQ(f.os.boxes.size(), 1u);
        EXPECT_EQ(f.os.boxes[0].text, fullDisk ? VEXA_TEXT_SPACE_ERROR : VEXA_TEXT_CRC_ERROR);
        EXPECT_EQ(f.os.boxes[0].caption, "Install");
        EXPECT_FALSE(f.os.fileExists(kFirstRuntime));
        EXPECT_TRUE(f.os.started.empty());
    }
}

TEST(RuntimeInstallation, UnwritableRuntimeFileIsACorruptInstallationAndTheFolderGoes) {
    NtPayload f;
    // The folder already exists when the file cannot be written, so it has to be removed although
    // there is no file in it.
    f.os.unwritablePaths = {kFirstRuntime};
    EXPECT_EQ(f.run(), Next::Stop);
    ASSERT_EQ(f.os.boxes.size(), 1u);
    EXPECT_EQ(f.os.boxes[0].text, VEXA_TEXT_CORRUPT);
    EXPECT_TRUE(f.os.started.empty());
    EXPECT_EQ(f.os.removedFolders, std::vector<std::string>{kFirstFolder});
}

// --- .NET mode -----------------------------------------------------------------

struct DotNetPayload : RuntimeFixture {
    // In .NET mode the two embedded streams are the framework and its update, run in that order.
    // An empty update leaves a single pass.
    explicit DotNetPayload(const std::string& update = "update bytes") {
        block().dotNetMode = true;
        // 0xC627 is 50727 and 0x002A is 42.
        requireMsi(0x00020000, 0xC627002A);   // 2.0.50727.42: key missing, so it installs
        payload("framework bytes", update);
    }
};

// For 2.0.50727.42 the short "/q:a" goes to the last program of the run: the framework when it is
// alone, the update when there is one. Revision 0 gets the long form even when alone, and 1.1 gets
// it in both passes.
TEST(DotNetInstallation, SwitchesOfBothPasses) {
    struct Row {
        const char* name;
        uint32_t ms, ls;
        bool update;
        std::vector<std::string> switches;
    };
    const Row rows[] = {
        {"2.0.50727.42 with update", 0x00020000, 0xC627002A, true, {"/q:a /c:\"Install /q\"", "/q:a"}},
        {"2.0.50727.42 alone", 0x00020000, 0xC627002A, false, {"/q:a"}},
        {"2.0.50727.0", 0x00020000, 0xC6270000, false, {"/q:a /c:\"Install /q\""}},
        {"1.1.4322.573 with update", 0x00010001, 0x10E2023D, true,
         {"/q:a /c:\"Install /q\"", "/q:a /c:\"Install /q\""}},
    };
    for (const Row& row : rows) {
        DotNetPayload f(row.update ? "update bytes" : "");
        // Replaces the version that the constructor asked for, so one fixture serves all rows.
        f.requireMsi(row.ms, row.ls);
        std::vector<std::string> contents;
        f.os.onStart = [&](const test::StartedProgram& start) { contents.push_back(f.os.fileText(start.program)); };
        EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue) << row.name;
        std::vector<std::string> switches;
        for (const auto& start : f.os.started) switches.push_back(start.parameters);
        EXPECT_EQ(switches, row.switches) << row.name;
        // The order counts as much as the content: the update must find the framework already
        // installed.
        EXPECT_EQ(contents[0], "framework bytes") << row.name;
        if (row.update) EXPECT_EQ(contents[1], "update bytes") << row.name;
        EXPECT_EQ(f.nextBytes(), "PACKAGE") << row.name;
    }
}

TEST(DotNetInstallation, AnimationModeDuringTheInstaller) {
    DotNetPayload f;
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    // Another program's progress cannot be measured, so the animation takes the bar's place, and
    // Cancel is disabled because it could not stop that program.
    EXPECT_FALSE(f.os.controlsVisible[kProgressBar]);
    EXPECT_TRUE(f.os.controlsVisible[kProgressAnimation]);
    EXPECT_FALSE(f.os.controlsEnabled[kProgressCancelButton]);

    DotNetPayload quiet;
    quiet.state.run.quiet = true;
    EXPECT_EQ(ensureRuntime(quiet.state.runtime), Next::Continue);
    // An empty map means that no control was shown or hidden at all, not just that the animation
    // stayed away.
    EXPECT_TRUE(quiet.os.controlsVisible.empty());
}

TEST(DotNetInstallation, UnsupportedOnPassZeroRunsAgainWithQuietSwitchAndEnds) {
    DotNetPayload f;
    // The first code refuses the switches of pass 0, the second ends the repeated start.
    f.os.exitCodes = {kExitUnsupportedPackage, 0};
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Stop);
    EXPECT_EQ(f.state.run.exitCode, 0);
    ASSERT_EQ(f.os.started.size(), 2u);
    // The same path again: the file has to stay in place until the second start has ended. The
    // update would have been another file, so it never ran.
    EXPECT_EQ(f.os.started[1].program, f.os.started[0].program);
    EXPECT_EQ(f.os.started[1].parameters, "/q:a");
    EXPECT_TRUE(f.os.boxes.empty());
    EXPECT_FALSE(f.os.fileExists(f.os.started[0].program));
    EXPECT_EQ(f.os.removedFolders, std::vector<std::string>{kFirstFolder});
    EXPECT_EQ(f.os.lockedFiles, 0);
}

TEST(DotNetInstallation, RestartQuestionIsAskedOnceForBothPasses) {
    DotNetPayload f;
    // Both installers ask for a restart, yet there is one box and one scripted answer. The request
    // of the first pass must be remembered, not asked about at once.
    f.os.exitCodes = {3010, 3010};
    f.os.boxAnswers = {kAnswerYes};
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    EXPECT_EQ(f.os.started.size(), 2u);
    EXPECT_EQ(f.os.boxes.size(), 1u);
    EXPECT_TRUE(f.state.run.rebootPending);
}

TEST(DotNetInstallation, FailedUpdateClosesTheWindowThatTheFrameworkLeftOpen) {
    DotNetPayload f;
    // The index counts back from the end of the file past the package marker, so it follows the
    // marker when that changes its length.
    f.fileBytes[f.fileBytes.size() - sizeof test::kPackageMarker] ^= 0x01;   // the update's CRC trailer
    f.attach();
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Stop);
    // The framework has already run when the update's damage is found, because a stream is checked
    // in its own pass and not beforehand.
    EXPECT_EQ(f.os.started.size(), 1u);
    ASSERT_EQ(f.os.boxes.size(), 1u);
    EXPECT_EQ(f.os.boxes[0].text, VEXA_TEXT_CRC_ERROR);
    EXPECT_EQ(f.state.progress.handle(), nullptr);
}

// --- side configuration ----------------------------------------------------------

TEST(SideConfigurationRuntime, LocalProgramRunsUnchangedAndIsKept) {
    RuntimeFixture f;
    f.os.fileVersions.clear();
    // RuntimeVersion supplies the required version that the payload's block gives elsewhere. With
    // no MSI.DLL version known, 2.0 is not met and the program has to run.
    f.sideFile("[VexaInstaller]\nRuntimeNT=instmsiw.exe\nRuntimeVersion=2.0\n");
    f.os.files["C:\\Setup\\instmsiw.exe"] = {'M', 'Z'};
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    ASSERT_EQ(f.os.started.size(), 1u);
    // The name is used as it is written in the file, and the side file's folder becomes the
    // working folder.
    EXPECT_EQ(f.os.started[0].program, "instmsiw.exe");
    EXPECT_EQ(f.os.started[0].workingFolder, "C:\\Setup");
    EXPECT_EQ(f.os.started[0].parameters, "/q /r:n");
    // The program belongs to the user, so the deletion that follows an extracted or downloaded
    // runtime must not reach it.
    EXPECT_TRUE(f.os.fileExists("C:\\Setup\\instmsiw.exe"));
    EXPECT_EQ(f.os.tempFileCounter, 0);
}

TEST(SideConfigurationRuntime, InstMsiCmdLineAndCustomSwitches) {
    // All rows get exit code 3010 from the installer. It counts just when the configured text
    // equals the default "/q /r:n" in any case; with other text the meaning of the codes is
    // unknown, so neither a question nor rebootPending follows.
    struct Row {
        const char* name;
        const char* key;   // nullptr: no key
        bool delayReboot;
        const char* switches;
        bool restartQuestion;   // after exit code 3010, unless delayed
        bool rebootPending;
    };
    const Row rows[] = {
        {"no key", nullptr, false, "/q /r:n", true, true},
        {"same text in other case", "/Q /R:N", false, "/Q /R:N", true, true},
        {"custom text: exit codes ignored", "/q", false, "/q", false, false},
        {"delayReboot with the default", "/q /r:n", true, "/c:\"msiinst /delayrebootq\"", false, true},
        {"delayReboot with custom text", "/q", true, "/q", false, false},
    };
    for (const Row& row : rows) {
        RuntimeFixture f;
        f.os.fileVersions.clear();
        std::string ini = "[VexaInstaller]\nRuntimeNT=instmsiw.exe\nRuntimeVersion=2.0\n";
        // Without this line the default switches apply, so the first row tests the missing key and
        // not an empty one.
        if (row.key) ini += std::string("InstMsi CmdLine=") + row.key + "\n";
        f.sideFile(ini);
        // delayReboot replaces the default switches, but a custom text stays as it is and its exit
        // code is still ignored.
        f.state.run.delayReboot = row.delayReboot;
        f.os.exitCodes = {3010};
        f.os.boxAnswers = {kAnswerYes};
        EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue) << row.name;
        EXPECT_EQ(f.os.started[0].parameters, row.switches) << row.name;
        EXPECT_EQ(f.os.boxes.size(), row.restartQuestion ? 1u : 0u) << row.name;
        EXPECT_EQ(f.state.run.rebootPending, row.rebootPending) << row.name;
    }
}

// --- downloads -------------------------------------------------------------------

constexpr char kUrl[] = "http://127.0.0.40/instmsiw.exe";

// Plays the download client: writes `body` bytes to the target and adds the
// units when it ends well, as the real client does.
struct FakeDownload {
    // The first four fields script the outcome; the rest record what the phase asked for. The
    // default body of 1,000,000 bytes equals the size that the tests announce, so an untouched
    // object is a successful download.
    int32_t status = 0;
    size_t body = 1000000;
    bool cancel = false;
    const char* diagnostic = "";
    std::string url;
    WindowHandle window = nullptr;
    bool noDialog = false;
    int calls = 0;
};
// PlayDownload receives no fixture, so it finds its script here. A test has to set the pointer to
// its own object before the phase runs, since the one of an earlier test no longer exists.
FakeDownload* activeDownload = nullptr;

int32_t PlayDownload(RuntimePhase& phase, const net::DownloadRequest& request) {
    FakeDownload& d = *activeDownload;
    ++d.calls;
    d.url = request.url;
    d.window = request.notifyWindow;
    d.noDialog = request.quiet;
    // The cast holds because the phases in these tests are built on a FakeOs.
    auto& os = static_cast<test::FakeOs&>(phase.files);
    // Written whatever the status is, so failed and cancelled downloads leave a file behind that
    // the phase has to delete.
    os.files[request.target] = std::vector<uint8_t>(d.body, 'R');
    if (d.cancel) phase.run.cancelled = 1;
    if (request.diagnosticText) std::strcpy(request.diagnosticText, d.diagnostic);
    // Adds the announced units and not the bytes written: a body of 999,999 bytes still moves the
    // counter by 1,000,000.
    if (d.status >= 0 && !*request.cancelFlag) *request.progressCounter += request.progressUnits;
    return d.status;
}

struct DownloadPayload : NtPayload {
    FakeDownload download;
    DownloadPayload() {
        // Replaces the payload of NtPayload by one with an empty NT stream, so the address set
        // next is the source left for the runtime.
        payload("nine-x runtime", "");
        url(RuntimeKind::RuntimeNT, kUrl, 1000000);
        state.runtime.downloadRuntime = PlayDownload;
        activeDownload = &download;
        // The result is filed under the path, 0 meaning an accepted signature. It fits just the
        // first folder name.
        os.signatureResults[kFirstRuntime] = 0;
    }
};

TEST(RuntimeDownload, SignedDownloadRunsLockedAndIsDeleted) {
    DownloadPayload f;
    // -1 tells a program that never started from one that ran without a lock.
    int locksDuringRun = -1;
    f.os.onStart = [&](const test::StartedProgram&) { locksDuringRun = f.os.lockedFiles; };
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    EXPECT_EQ(f.download.url, kUrl);
    EXPECT_NE(f.download.window, nullptr);
    EXPECT_EQ(f.os.timersStarted, std::vector<uint32_t>{1234});
    // The local copy that will run is the file verified, and it is verified once.
    EXPECT_EQ(f.os.verifiedFiles, std::vector<std::string>{kFirstRuntime});
    EXPECT_EQ(locksDuringRun, 1);
    EXPECT_EQ(f.os.lockedFiles, 0);
    EXPECT_EQ(f.os.started.at(0).program, kFirstRuntime);
    EXPECT_FALSE(f.os.fileExists(kFirstRuntime));
    EXPECT_EQ(f.os.removedFolders, std::vector<std::string>{kFirstFolder});
    EXPECT_EQ(f.nextBytes(), "PACKAGE");   // the 9x stream was skipped after the download
}

TEST(RuntimeDownload, QuietModeGivesTheClientAHiddenEventWindow) {
    DownloadPayload f;
    f.state.run.quiet = true;
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    EXPECT_NE(f.download.window, nullptr);   // without one the socket engine never hears back
    EXPECT_EQ(f.os.socketEventWindowsCreated, 1);
    EXPECT_EQ(f.os.progressWindowsCreated, 0);
    EXPECT_TRUE(f.os.timersStarted.empty());
}

// The internet library's own password dialog (a proxy's 407) waits for a
// person: none where nobody may be asked, nor without the progress window.
TEST(RuntimeDownload, NoLibraryDialogWhereNobodyMayBeAsked) {
    // Neither setting is enough alone: the second row is attended but quiet, the third is not
    // quiet but passive, and both must keep the library from asking.
    const struct {
        const char* name;
        DeploymentMode mode;
        bool quiet;
        bool noDialog;
    } rows[] = {
        {"a person's run", DeploymentMode::Attended, false, false},
        {"msiexec's /q hides the window", DeploymentMode::Attended, true, true},
        {"/passive", DeploymentMode::Passive, false, true},
        {"/quiet", DeploymentMode::Quiet, true, true},
    };
    for (const auto& row : rows) {
        DownloadPayload f;
        f.state.run.deployment.mode = row.mode;
        f.state.run.quiet = row.quiet;
        EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue) << row.name;
        EXPECT_EQ(f.download.noDialog, row.noDialog) << row.name;
    }
}

TEST(RuntimeDownload, FailuresShowTheInternetTextAndDeleteTheFile) {
    const std::string internet = VEXA_TEXT_INTERNET;
    struct Row {
        const char* name;
        int32_t status;
        size_t body;
        int32_t signature;
        const char* diagnostic;
        std::string text;
    };
    // The detail follows the internet text after a space, which stays even when there is no
    // detail. A short body fails although status is 0, a negative status adds the client's
    // diagnostic, and a refused signature is printed as eight hexadecimal digits.
    const Row rows[] = {
        {"short body", 0, 999999, 0, "", internet + " "},
        {"failed status", -3, 1000000, 0, "\r\n\r\nHTTP/1.0 404 Not Found", internet + " \r\n\r\nHTTP/1.0 404 Not Found"},
        {"unsigned", 0, 1000000, static_cast<int32_t>(0x800B0100), "", internet + " Signature=0x800B0100\r\n"},
        {"altered", 0, 1000000, static_cast<int32_t>(0x80096010), "", internet + " Signature=0x80096010\r\n"},
        {"untrusted root", 0, 1000000, static_cast<int32_t>(0x800B0109), "", internet + " Signature=0x800B0109\r\n"},
    };
    for (const Row& row : rows) {
        DownloadPayload f;
        f.download.status = row.status;
        f.download.body = row.body;
        f.download.diagnostic = row.diagnostic;
        f.os.signatureResults[kFirstRuntime] = row.signature;
        EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Stop) << row.name;
        EXPECT_EQ(f.state.run.exitCode, 0) << row.name;
        ASSERT_EQ(f.os.boxes.size(), 1u) << row.name;
        EXPECT_EQ(f.os.boxes[0].text, row.text) << row.name;
        EXPECT_EQ(f.os.boxes[0].caption, "Install") << row.name;
        EXPECT_FALSE(f.os.fileExists(kFirstRuntime)) << row.name;
        // A download whose signature is refused is complete and could be started, so the verdict
        // has to come before the start.
        EXPECT_TRUE(f.os.started.empty()) << row.name;
        EXPECT_EQ(f.os.lockedFiles, 0) << row.name;
        EXPECT_EQ(f.os.removedFolders, std::vector<std::string>{kFirstFolder}) << row.name;
    }
}

TEST(RuntimeDownload, FileSizeReplacesACompletedCounter) {
    DownloadPayload f;
    f.download.body = 999999;   // the client still adds all 1,000,000 units
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Stop);
    // The counter had reached 1,000,000 and would pass for complete. It is replaced by the file's
    // real size, and 999,999 falls short of the announced size.
    EXPECT_EQ(f.state.progress.downloadDone, 999999);
    EXPECT_EQ(f.os.boxes.size(), 1u);
}

TEST(RuntimeDownload, CancelEndsSilently) {
    DownloadPayload f;
    // Status stays 0 and the body is complete, so it is the cancel flag alone that stops the run,
    // with no error box and no file left.
    f.download.cancel = true;
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Stop);
    EXPECT_EQ(f.state.run.exitCode, 0);
    EXPECT_TRUE(f.os.boxes.empty());
    EXPECT_FALSE(f.os.fileExists(kFirstRuntime));
}

TEST(RuntimeDownload, SideConfigurationLocalFrameworkThenDownloadedUpdate) {
    RuntimeFixture f;
    FakeDownload download;
    activeDownload = &download;
    f.state.runtime.downloadRuntime = PlayDownload;
    // The two passes take their programs from different places: a bare file name is run where it
    // lies, an address is downloaded. The announced size matches the default body of FakeDownload.
    f.sideFile(std::string("[VexaInstaller]\nRuntimeDotNet=dotnetfx.exe\nRuntimeDotNetUpdate=") + kUrl +
               "\nRuntimeSizeDotNetUpdate=1000000\nRuntimeVersion=2.0.50727.42\n");
    f.os.signatureResults[kFirstRuntime] = 0;
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    ASSERT_EQ(f.os.started.size(), 2u);
    EXPECT_EQ(f.os.started[0].program, "dotnetfx.exe");
    // The first folder name goes to the update, which shows that the local framework program was
    // run without a private folder.
    EXPECT_EQ(f.os.started[1].program, kFirstRuntime);
    EXPECT_EQ(download.url, kUrl);
}

}  // namespace
}  // namespace vexa
