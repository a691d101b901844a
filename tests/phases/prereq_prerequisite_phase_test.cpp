// The prerequisites' phase against the scripted platform: the order of the
// entries, their checks before and after, the arguments of the mode, the
// exit codes and the restart rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prereq/dotnet_release.h"
#include "prereq/prerequisite_phase.h"
#include "prereq_support.h"

namespace vexa {
namespace {

using test::RuntimeFixture;

// Both keys are relative to the root, so the same text serves the check, after "registry HKLM\",
// and setRegistry, which takes the root separately.
constexpr char kVcKey[] = "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x86";
constexpr char kToolKey[] = "SOFTWARE\\Vendor\\Tool";

// One prerequisite as a test describes it. The tests fill it by position, so the order of the
// fields matters. A field left empty is not written to the payload at all.
struct Entry {
    std::string name;
    std::string file = "tool.exe";
    std::string check;
    std::string version;
    std::string args;
    std::string quietArgs;
    // The key is the number of a PrerequisiteKey as decimal text, which add() turns back with
    // std::stoi; a pair with an empty key is ignored.
    std::string more[2][2] = {};   // further key, value pairs
};

// A payload whose entries are packed streams behind the (absent) package and
// transforms, as vexapack writes them.
struct Prerequisites : RuntimeFixture {
    // Packed installers one behind the other, in the order of the add() calls; the StreamSize of
    // an entry tells how many of these bytes are its own.
    std::string streams;

    // Drops whatever file versions the fixture brings, so a file check sees just the version a
    // test sets.
    Prerequisites() { os.fileVersions.clear(); }

    // Writes the entry's texts into the payload options under its number and appends its packed
    // installer to streams. Call it before run(), which builds the file from what has been
    // gathered so far.
    void add(int number, const Entry& entry) {
        // An empty value leaves its key out, so the phase meets an absent key rather than an empty
        // text. The exit code rows with an empty table and the entries without a version depend on
        // this.
        auto put = [&](PrerequisiteKey key, const std::string& value) {
            if (!value.empty())
                addPrerequisiteText(state.payloadSettings.options(), static_cast<uint8_t>(key),
                                    static_cast<uint8_t>(number), value.data(), value.size());
        };
        // The name is part of the installer's content, so a test can tell from the unpacked file
        // that the right stream was taken.
        const std::string stream = test::storedStream("installer " + entry.name);
        streams += stream;
        put(PrerequisiteKey::Name, entry.name);
        put(PrerequisiteKey::File, entry.file);
        // This is the size of the packed stream, not of the text inside it, since it has to lead
        // to the start of the next stream.
        put(PrerequisiteKey::StreamSize, std::to_string(stream.size()));
        put(PrerequisiteKey::Check, entry.check);
        put(PrerequisiteKey::Version, entry.version);
        put(PrerequisiteKey::Args, entry.args);
        put(PrerequisiteKey::QuietArgs, entry.quietArgs);
        for (const auto& pair : entry.more)
            if (!pair[0].empty()) put(static_cast<PrerequisiteKey>(std::stoi(pair[0])), pair[1]);
    }
    // Puts the gathered streams behind the fixed start of the file, attaches the result and runs
    // the phase. The bytes must be complete before attach(), and registry values, exit codes and
    // mode must be set before this call.
    Next run() {
        fileBytes = std::string(test::kStreamsStart) + streams;
        attach();
        return ensurePrerequisites(state.prerequisites);
    }
    // The installer of each run writes its entry's value.
    void installsWrite(std::vector<std::pair<std::string, std::string>> values) {
        // The list is captured by value because the hook runs long after installsWrite has
        // returned.
        os.onStart = [this, values](const test::StartedProgram&) {
            // The started program is already in os.started when the hook is called, so the first
            // run has index 0 and takes the first pair.
            size_t run = os.started.size() - 1;
            // A run past the end of the list, or one whose key is empty, writes nothing: this is
            // how a test plays an installer that leaves its check unmet.
            if (run < values.size() && !values[run].first.empty())
                os.setRegistry(RegistryRoot::LocalMachine, values[run].first, "Version", values[run].second);
        };
    }
    std::vector<std::string> programs() const {
        std::vector<std::string> names;
        // Keeps the file name behind the last backslash and adds the parameters after a space. The
        // space stays even without parameters, which is why a plain run of the tool reads
        // "tool.exe " in the expectations.
        for (const auto& start : os.started) names.push_back(start.program.substr(start.program.rfind('\\') + 1) + " " + start.parameters);
        return names;
    }
    // Has to come before run(), as the mode decides which of an entry's two argument texts is
    // used.
    void unattended() { state.run.deployment.mode = DeploymentMode::Quiet; }
};

// An entry with a least version. The last part of the check, "Version", is the name of the value
// and what precedes it is the key.
Entry Vc(const std::string& version = "14.40.33810") {
    Entry entry{"Visual C++", "vc_redist.x86.exe", std::string("registry HKLM\\") + kVcKey + "\\Version", version,
                "/install /norestart", "/install /quiet /norestart"};
    return entry;
}
// An entry without a version, so the mere presence of its value is enough: "1" or "x" will do. It
// has quiet arguments but no normal ones.
Entry Tool() {
    Entry entry{"Tool", "tool.exe", std::string("registry HKLM\\") + kToolKey + "\\Version", "", "", "/S"};
    return entry;
}

// Neither value exists at first, so both installers run, and the value each one writes satisfies
// the check made afterwards. The registry text "v14.40.33810.00" has to count as at least
// 14.40.33810 despite its leading letter and extra part.
TEST(PrerequisitePhase, MissingEntriesRunInOrderWithTheModesArgumentsAndAreFoundAfter) {
    for (bool quiet : {true, false}) {
        Prerequisites f;
        if (quiet) f.unattended();
        f.add(1, Vc());
        f.add(2, Tool());
        f.installsWrite({{kVcKey, "v14.40.33810.00"}, {kToolKey, "1"}});
        std::vector<std::string> contents;
        // Wraps the hook set by installsWrite: the capture copies the old one before the
        // assignment replaces it. Without the call to hook the values would not be written and the
        // first entry would end the run.
        f.os.onStart = [&, hook = f.os.onStart](const test::StartedProgram& start) {
            // The content has to be read while the installer is being started, because the
            // unpacked file is gone once the phase returns, as the last check of the loop
            // confirms.
            contents.push_back(f.os.fileText(start.program));
            hook(start);
        };
        EXPECT_EQ(f.run(), Next::Continue);
        const std::vector<std::string> expected =
            quiet ? std::vector<std::string>{"vc_redist.x86.exe /install /quiet /norestart", "tool.exe /S"}
                  : std::vector<std::string>{"vc_redist.x86.exe /install /norestart", "tool.exe "};
        EXPECT_EQ(f.programs(), expected);
        EXPECT_EQ(contents, (std::vector<std::string>{"installer Visual C++", "installer Tool"}));
        EXPECT_TRUE(f.os.boxes.empty());
        EXPECT_FALSE(f.state.run.restartAfterProduct);
        EXPECT_EQ(f.os.lockedFiles, 0);
        for (const auto& start : f.os.started) EXPECT_FALSE(f.os.fileExists(start.program));
    }
}

// The version is a lower bound: 14.42.34433 satisfies 14.40.33810, while 14.38.33135 does not. A
// text that cannot be read as a version, such as "fourteen", counts as not installed, so the
// installer runs.
TEST(PrerequisitePhase, WhatIsInstalledInTheLeastVersionDoesNotRun) {
    const struct {
        const char* name;
        const char* vcFound;     // null: absent
        bool toolFound;
        std::vector<std::string> runs;
    } rows[] = {
        {"both there", "v14.40.33810.00", true, {}},
        {"newer there", "v14.42.34433.00", true, {}},
        {"older there", "v14.38.33135.00", true, {"vc_redist.x86.exe /install /quiet /norestart"}},
        {"tool missing", "14.40.33810", false, {"tool.exe /S"}},
        {"not a version", "fourteen", true, {"vc_redist.x86.exe /install /quiet /norestart"}},
    };
    for (const auto& row : rows) {
        Prerequisites f;
        f.unattended();
        f.add(1, Vc());
        f.add(2, Tool());
        if (row.vcFound) f.os.setRegistry(RegistryRoot::LocalMachine, kVcKey, "Version", row.vcFound);
        if (row.toolFound) f.os.setRegistry(RegistryRoot::LocalMachine, kToolKey, "Version", "x");
        // At most one installer runs in a row, so one pair is enough, and it must name the key of
        // that installer. With the runtime found and the tool missing, the first run is the
        // tool's; otherwise it is the runtime's.
        f.installsWrite({{row.vcFound && !row.toolFound ? kToolKey : kVcKey, "14.40.33810"}});
        EXPECT_EQ(f.run(), Next::Continue) << row.name;
        EXPECT_EQ(f.programs(), row.runs) << row.name;
        EXPECT_EQ(f.os.serviceManagerOpens, true);
    }
}

// The result depends on both the exit code and the check made afterwards. Code 0 without the value
// is still a failure, and 3010 leads to a restart after the product if the value is there, or to
// resuming the launcher if it is not.
TEST(PrerequisitePhase, ExitCodesEndOrContinueTheRun) {
    const struct {
        const char* name;
        uint32_t code;
        bool writes;              // the installer writes the checked value
        // Written as "code=result" and stronger than the built-in meaning: with "0=failure" the
        // run stops even though the installer wrote the checked value. An empty text leaves the
        // key out, so the built-in meanings apply.
        const char* table;        // PrerequisiteExitCodes
        Next next;
        // 1 means the run ended with the first entry, 2 that the tool was started as well.
        size_t runs;
        const char* box;          // null: none
        bool cancelled, restartAfterProduct, resumeLauncher;
    } rows[] = {
        {"1603 fails and stops", 1603, false, "", Next::Stop, 1,
         "Visual C++ could not be installed (exit code 1603).", false, false, false},
        {"success but not found", 0, false, "", Next::Stop, 1,
         "Visual C++ could not be installed (exit code 0).", false, false, false},
        {"1638: a newer one is there", 1638, true, "", Next::Continue, 2, nullptr, false, false, false},
        {"1602 is a cancel", 1602, false, "", Next::Stop, 1, nullptr, true, false, false},
        {"3010 found: the rest goes on", 3010, true, "", Next::Continue, 2, nullptr, false, true, false},
        {"3010 not found: setup runs again after the restart", 3010, false, "", Next::Stop, 1, nullptr, false, false,
         true},
        {"its own table: 5100 a success", 5100, true, "5100=success", Next::Continue, 2, nullptr, false, false, false},
        {"its own table: 0 a failure", 0, true, "0=failure", Next::Stop, 1,
         "Visual C++ could not be installed (exit code 0).", false, false, false},
    };
    for (const auto& row : rows) {
        Prerequisites f;
        Entry vc = Vc();
        vc.more[0][0] = std::to_string(static_cast<int>(PrerequisiteKey::ExitCodes));
        vc.more[0][1] = row.table;
        f.add(1, vc);
        f.add(2, Tool());
        // The codes are handed out in the order of the starts: the row's code to the runtime, 0 to
        // the tool.
        f.os.exitCodes = {row.code, 0};
        // The tool's value is written whenever it runs, so a row's outcome comes from the first
        // entry alone. An empty key makes the first run write nothing.
        f.installsWrite({{row.writes ? kVcKey : "", "14.40.33810"}, {kToolKey, "1"}});
        EXPECT_EQ(f.run(), row.next) << row.name;
        EXPECT_EQ(f.os.started.size(), row.runs) << row.name;
        // An assertion rather than an expectation, because the next line reads the first box.
        ASSERT_EQ(f.os.boxes.size(), row.box ? 1u : 0u) << row.name;
        if (row.box) EXPECT_EQ(f.os.boxes[0].text, row.box) << row.name;
        // The phase leaves the exit code at 0 in all these rows, even where it stops with a
        // message; the other flags tell the outcomes apart.
        EXPECT_EQ(f.state.run.exitCode, 0) << row.name;
        EXPECT_EQ(f.state.run.cancelled != 0, row.cancelled) << row.name;
        EXPECT_EQ(f.state.run.restartAfterProduct, row.restartAfterProduct) << row.name;
        EXPECT_EQ(f.state.run.resumeLauncher, row.resumeLauncher) << row.name;
    }
}

// A later entry that is only found after the restart an earlier one asked for
// waits for it, rather than failing.
TEST(PrerequisitePhase, AnEntryFoundOnlyAfterAnEarlierRestartResumesTheLauncher) {
    Prerequisites f;
    f.add(1, Vc());
    f.add(2, Tool());
    f.os.exitCodes = {3010, 0};
    // Just the first run has a pair, so the tool ends with 0 but is not found. On its own that
    // would be the failure "could not be installed (exit code 0)"; the 3010 before it turns it
    // into a wait for the restart.
    f.installsWrite({{kVcKey, "14.40.33810"}});
    EXPECT_EQ(f.run(), Next::Stop);
    EXPECT_EQ(f.os.started.size(), 2u);
    EXPECT_TRUE(f.state.run.resumeLauncher);
    EXPECT_TRUE(f.os.boxes.empty());
}

// A service manager that does not open stands for missing administrator rights. This matters only
// once an installer has to run: with the runtime already present the phase continues, otherwise it
// stops with its own exit code and message before anything is started.
TEST(PrerequisitePhase, AdministratorRightsAreTestedOnceBeforeTheFirstThatRuns) {
    {
        Prerequisites f;
        f.os.serviceManagerOpens = false;
        f.add(1, Vc());
        f.os.setRegistry(RegistryRoot::LocalMachine, kVcKey, "Version", "14.40.33810");
        EXPECT_EQ(f.run(), Next::Continue) << "nothing to run: nothing to test";
    }
    Prerequisites f;
    f.os.serviceManagerOpens = false;
    f.add(1, Vc());
    EXPECT_EQ(f.run(), Next::Stop);
    EXPECT_EQ(f.state.run.exitCode, kExitNoAdministrator);
    EXPECT_TRUE(f.os.started.empty());
    ASSERT_EQ(f.os.boxes.size(), 1u);
    EXPECT_EQ(f.os.boxes[0].text, VEXA_TEXT_ADMIN_ERROR);
}

// An entry's architecture must match the native machine exactly: x64 is skipped on Arm64 as well
// as on x86. A skipped entry does not stop the run. An entry without an architecture is not
// filtered.
TEST(PrerequisitePhase, ArchitecturesSkipOrReadTheSixtyFourBitView) {
    const struct {
        NativeMachine machine;
        const char* architecture;
        bool runs;
    } rows[] = {
        {NativeMachine::X86, "x64", false},  {NativeMachine::X64, "x64", true}, {NativeMachine::Arm64, "x64", false},
        {NativeMachine::Arm64, "arm64", true}, {NativeMachine::X64, "arm64", false}, {NativeMachine::X86, "", true},
    };
    for (const auto& row : rows) {
        Prerequisites f;
        f.os.machine = row.machine;
        Entry vc = Vc();
        vc.more[0][0] = std::to_string(static_cast<int>(PrerequisiteKey::Architecture));
        vc.more[0][1] = row.architecture;
        f.add(1, vc);
        f.add(2, Tool());
        // The tool is present beforehand, so the count of started programs concerns the first
        // entry alone.
        f.os.setRegistry(RegistryRoot::LocalMachine, kToolKey, "Version", "1");
        f.os.exitCodes = {0};
        // Installed into the view the entry is for.
        f.os.onStart = [&](const test::StartedProgram&) {
            // The fake registry marks the 64-bit view with the prefix "64|". The value is written
            // to that view alone when an architecture is named, so a check that read the other
            // view would not find it and the run would stop.
            const std::string view = std::string(row.architecture).empty() ? "" : "64|";
            f.os.typedRegistry[view + test::registryPath(RegistryRoot::LocalMachine, kVcKey)].push_back(
                {"Version", 1, {'1', '4', '.', '4', '0', '.', '3', '3', '8', '1', '0', 0}});
        };
        EXPECT_EQ(f.run(), Next::Continue) << row.architecture << static_cast<int>(row.machine);
        EXPECT_EQ(f.os.started.size(), row.runs ? 1u : 0u) << row.architecture << static_cast<int>(row.machine);
        EXPECT_TRUE(f.os.boxes.empty()) << row.architecture << static_cast<int>(row.machine);
    }
}

// The file's extension picks the system program, and the unpacked file becomes a quoted argument.
// In quiet mode an entry without quiet arguments gets defaults, "/qn" or "/quiet /norestart"; its
// own quiet arguments replace "/qn" rather than being added to it.
TEST(PrerequisitePhase, MsiAndMsuRunThroughTheirSystemPrograms) {
    const struct {
        const char* file;
        const char* quietArgs;
        bool quiet;
        std::string expected;
    } rows[] = {
        {"vendor.msi", "", true, "msiexec.exe /i \"C:\\Temp\\KVB0101010101010101\\vendor.msi\" /qn"},
        {"vendor.msi", "/qn ADDLOCAL=ALL", true,
         "msiexec.exe /i \"C:\\Temp\\KVB0101010101010101\\vendor.msi\" /qn ADDLOCAL=ALL"},
        {"vendor.msi", "", false, "msiexec.exe /i \"C:\\Temp\\KVB0101010101010101\\vendor.msi\" PROP=1"},
        {"kb5001.msu", "", true, "wusa.exe \"C:\\Temp\\KVB0101010101010101\\kb5001.msu\" /quiet /norestart"},
    };
    for (const auto& row : rows) {
        Prerequisites f;
        if (row.quiet) f.unattended();
        // There is no check, so nothing can show the entry as installed beforehand: it runs, and
        // its exit code alone decides.
        Entry entry{"Vendor", row.file, "", "", "PROP=1", row.quietArgs};
        f.add(1, entry);
        EXPECT_EQ(f.run(), Next::Continue) << row.file;
        ASSERT_EQ(f.os.started.size(), 1u);
        // The first 20 characters are exactly the system folder with its closing backslash. They
        // are compared here because programs() cuts the folder off.
        EXPECT_EQ(f.os.started[0].program.substr(0, 20), "C:\\windows\\system32\\");
        EXPECT_EQ(f.programs()[0], row.expected);
    }
}

// The first word of the check picks what is looked up, and the version, where given, is the least
// one accepted. Only the check before the run is of interest here.
TEST(PrerequisitePhase, ProductUpgradeFileAndNetFxChecks) {
    const char* code = "{11111111-2222-3333-4444-555555555555}";
    const char* family = "{AAAAAAAA-2222-3333-4444-555555555555}";
    const struct {
        const char* name;
        std::string check;
        const char* version;
        std::function<void(test::FakeOs&)> installed;
        bool present;
    } rows[] = {
        {"product there", std::string("product ") + code, "2.0",
         [&](test::FakeOs& os) { os.installedProducts[code] = "2.1.0"; }, true},
        {"product older", std::string("product ") + code, "2.0",
         [&](test::FakeOs& os) { os.installedProducts[code] = "1.9.9"; }, false},
        {"product absent", std::string("product ") + code, "", [](test::FakeOs&) {}, false},
        {"the family's newest counts", std::string("upgrade ") + family, "3.0",
         [&](test::FakeOs& os) {
             // The newer product is listed second among the related ones, so taking the first,
             // 2.0, would miss the required 3.0; the entry counts as present because 3.2 is
             // considered too.
             os.installedProducts["{00000000-0000-0000-0000-000000000001}"] = "3.2";
             os.installedProducts["{00000000-0000-0000-0000-000000000002}"] = "2.0";
             os.relatedProducts[family] = {"{00000000-0000-0000-0000-000000000002}",
                                           "{00000000-0000-0000-0000-000000000001}"};
         },
         true},
        {"no product of the family", std::string("upgrade ") + family, "", [](test::FakeOs&) {}, false},
        {"file there", "file %ProgramFiles%\\Vendor\\tool.dll", "",
         [](test::FakeOs& os) {
             // The check names the folder through %ProgramFiles%, so the file is found only if the
             // variable is expanded first.
             os.setEnvironmentVariable("ProgramFiles", "C:\\Program Files");
             os.files["C:\\Program Files\\Vendor\\tool.dll"] = {'M', 'Z'};
         },
         true},
        {"file's version too old", "file C:\\tool.dll", "2.5",
         [](test::FakeOs& os) {
             os.files["C:\\tool.dll"] = {'M', 'Z'};
             // Each 32-bit number holds two parts of the version, 16 bits each: 0x00020004 is 2.4,
             // which is below the required 2.5.
             os.fileVersions["C:\\tool.dll"] = {0x00020004, 0};
         },
         false},
        {"netfx 4.8 with 528040", "netfx", "4.8",
         [](test::FakeOs& os) {
             // The release number is stored as its four raw bytes. 528040 is enough for 4.8, while
             // 461808 in the next row is too low.
             uint32_t release = 528040;
             os.setTypedValue(RegistryRoot::LocalMachine, kDotNetFullKey, "Release", 4,
                              std::string(reinterpret_cast<const char*>(&release), 4));
         },
         true},
        {"netfx 4.8 with 461808", "netfx", "4.8",
         [](test::FakeOs& os) {
             uint32_t release = 461808;
             os.setTypedValue(RegistryRoot::LocalMachine, kDotNetFullKey, "Release", 4,
                              std::string(reinterpret_cast<const char*>(&release), 4));
         },
         false},
        {"a number compared as a number", "registry HKLM\\SOFTWARE\\Vendor\\Build", "10",
         [](test::FakeOs& os) {
             // The length is given because the text contains zero bytes and would otherwise end
             // after the first one. Read with the lowest byte first it is 11, which satisfies 10.
             os.setTypedValue(RegistryRoot::LocalMachine, "SOFTWARE\\Vendor", "Build", 4, std::string("\x0B\0\0\0", 4));
         },
         true},
        {"a key itself", "registry HKCU\\Software\\Vendor\\", "",
         [](test::FakeOs& os) { os.setRegistry(RegistryRoot::CurrentUser, "Software\\Vendor", "x", "1"); }, true},
    };
    for (const auto& row : rows) {
        Prerequisites f;
        // Needed before the run so that the product and upgrade checks can ask for installed
        // products.
        f.os.provideMsiLibrary();
        row.installed(f.os);
        Entry entry{"Vendor", "vendor.exe", row.check, row.version};
        f.add(1, entry);
        // An entry that is not present runs once and fails, which ends the phase. The result of
        // run() is therefore ignored, and whether anything was started shows what the check found.
        f.os.exitCodes = {1603};
        f.run();
        EXPECT_EQ(f.os.started.empty(), row.present) << row.name;
    }
}

// An unknown root, a netfx check with extra text and an unknown kind of check. Taking such an
// entry as present would skip it silently, and taking it as absent would start an installer
// without knowing whether it is needed; instead the phase stops with a message that names the
// entry.
TEST(PrerequisitePhase, AnUnreadableEntryIsNeitherSkippedNorRun) {
    for (const char* check : {"registry HKXX\\A\\B", "netfx 4", "service Foo"}) {
        Prerequisites f;
        Entry entry{"Vendor", "vendor.exe", check};
        f.add(1, entry);
        EXPECT_EQ(f.run(), Next::Stop) << check;
        EXPECT_TRUE(f.os.started.empty()) << check;
        ASSERT_EQ(f.os.boxes.size(), 1u) << check;
        EXPECT_EQ(f.os.boxes[0].text, "Vendor: this setup's entry cannot be read, so it is not installed.");
    }
}

// Without entries the phase continues and does not even create the private folder that installers
// are unpacked to.
TEST(PrerequisitePhase, NoEntriesNoTrace) {
    Prerequisites f;
    EXPECT_EQ(f.run(), Next::Continue);
    EXPECT_TRUE(f.os.started.empty());
    EXPECT_TRUE(f.os.privateFolders.empty());
}

}  // namespace
}  // namespace vexa
