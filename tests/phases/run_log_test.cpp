// The run's log: whole runs over the scripted platform write their decisions
// into "<temporary folder>\<product> Setup <date-time>.log", credentials never
// reach it, and a log that cannot be written changes nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../unit/vexapack_msi_fixture.h"
#include "pack/payload_build.h"
#include "fake_net_os/fake_net_os.h"
#include "launcher_fixture.h"
#include "net/download.h"
#include "password/password.h"
#include "payload_image.h"
#include "prereq_support.h"
#include "run/log_masking.h"
#include "run/run_log.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

constexpr char kStamp[] = "2026-12-18 20:30:15.123 ";
constexpr char kPayloadLog[] = "C:\\Temp\\Test Product Setup 2026-12-18 203015.log";
constexpr char kPlaced[] = "C:\\Program Files\\Common Files\\Vexa Installation Wizard\\{11111111-2222-3333-4444-555555555555}\\PRODUCT.MSI";

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line ends in CR LF";
    return lines;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class RunLogTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        state.startUp.modulePath.clear();
        state.startUp.launcherFolder.clear();
        state.run.settings = nullptr;
        os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                       "CommonFilesDir", "C:\\Program Files\\Common Files");
    }

    std::vector<std::string> logLines(const std::string& path) {
        EXPECT_TRUE(os.fileExists(path)) << path;
        std::vector<std::string> lines = LinesOf(os.fileText(path));
        for (const std::string& line : lines) EXPECT_EQ(line.rfind(kStamp, 0), 0u) << line;
        return lines;
    }

    std::vector<std::string> logFiles() const {
        std::vector<std::string> found;
        for (const auto& [path, bytes] : os.files)
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".log") == 0) found.push_back(path);
        return found;
    }

    // The lines without their time stamps, for comparing whole logs.
    static std::vector<std::string> texts(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines) out.push_back(line.substr(sizeof kStamp - 1));
        return out;
    }
};

// Who runs the launcher, as the log's second line names it: elevated when the
// token may open the service manager for writing (a filtered token may not),
// LocalSystem by the token's user.
struct AccountRow {
    const char* name;
    bool serviceManagerOpens;
    bool localSystem;
    const char* line;
};

void PrintTo(const AccountRow& row, std::ostream* out) { *out << row.name; }

class RunLogAccountTest : public RunLogTest, public ::testing::WithParamInterface<AccountRow> {};

TEST_P(RunLogAccountTest, TheAccountComesFromTheTokensRights) {
    os.serviceManagerOpens = GetParam().serviceManagerOpens;
    os.localSystem = GetParam().localSystem;
    PayloadSpec spec;
    spec.package = std::vector<uint8_t>(100, 'P');
    spec.expectedFileSize = -1;
    os.files[os.executable] = BuildImage(spec).bytes;

    runLauncher(state);

    std::vector<std::string> lines = texts(logLines(kPayloadLog));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, RunLogAccountTest,
    ::testing::Values(
        AccountRow{"Elevated", true, false, "Launcher version 1.0.0 on Windows 10.0.19045, elevated"},
        AccountRow{"Filtered", false, false, "Launcher version 1.0.0 on Windows 10.0.19045, not elevated"},
        AccountRow{"LocalSystem", true, true, "Launcher version 1.0.0 on Windows 10.0.19045, elevated, as LocalSystem"},
        AccountRow{"LocalSystemFiltered", false, true,
                   "Launcher version 1.0.0 on Windows 10.0.19045, not elevated, as LocalSystem"}),
    [](const ::testing::TestParamInfo<AccountRow>& row) { return std::string(row.param.name); });

TEST_F(RunLogTest, PayloadRunLogsEveryDecisionInTheTemporaryFolder) {
    os.commandLineText = "\"C:\\Setup\\setup.exe\" /qn";
    os.exitCodes.push_back(1603);
    PayloadSpec spec;
    spec.package = std::vector<uint8_t>(5000, 'P');
    spec.expectedFileSize = -1;
    spec.requiredVersionMS = 0x00020000;
    os.fileVersions["C:\\windows\\system32\\MSI.DLL"] = {0x00040005, 0x17713A04};
    os.provideVersionLibrary();
    os.files[os.executable] = BuildImage(spec).bytes;

    // msiexec's /qn makes the run unattended: Windows Installer's codes.
    EXPECT_EQ(runLauncher(state), 1603);

    EXPECT_EQ(logFiles(), std::vector<std::string>{kPayloadLog});
    EXPECT_EQ(texts(logLines(kPayloadLog)),
              (std::vector<std::string>{
                  "Vexa Setup C:\\Setup\\setup.exe, configured by its payload",
                  "Launcher version 1.0.0 on Windows 10.0.19045, elevated",
                  "msiexec's UI level on the command line: unattended, as under /quiet",
                  "Command line: /qn",
                  "Language: entry 0",
                  "Runtime: Windows Installer 4.5.6001.14852 found, 2.0.0.0 required; no runtime installation",
                  std::string("Placing ") + kPlaced,
                  "TRANSFORMS for msiexec: none",
                  std::string("msiexec command line: C:\\windows\\system32\\msiexec.exe /qn /I \"") + kPlaced +
                      "\" VEXA_SETUP_EXE_PATH=\"C:\\Setup\\setup.exe\"",
                  "C:\\windows\\system32\\msiexec.exe ended with exit code 1603",
                  "Run ended with exit code 1603: msiexec ended with exit code 1603; /log PATH gives msiexec's "
                  "verbose log",
              }));
}

TEST_F(RunLogTest, SideFileRunMasksCredentialsAndNamesItsFolder) {
    os.commandLineText = "\"C:\\Setup\\setup.exe\" /qb DBPASSWORD=\"s3cret words\" ADMINPASSWORD=plain TARGETDIR=D:\\";
    os.setIni("C:\\Setup\\setup.ini",
              "[VexaInstaller]\nProductName=A/B: C?\nProductCode={1}\nProductVersion=1.0\n"
              "ProductFile=http://user:pa55@files.example/p.msi\nLogFolder=D:\\Logs\n");
    os.files[os.executable] = BuildStubImage(16).bytes;

    EXPECT_EQ(runLauncher(state), kExitNormal);

    const std::string path = "D:\\Logs\\A_B_ C_ Setup 2026-12-18 203015.log";
    EXPECT_EQ(logFiles(), std::vector<std::string>{path});
    std::string log = os.fileText(path);
    EXPECT_NE(log.find("configured by the side file C:\\Setup\\setup.ini"), std::string::npos) << log;
    EXPECT_NE(log.find("Package beside the launcher: http://***@files.example/p.msi; transform: none"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("/qb DBPASSWORD=\"***\" ADMINPASSWORD=*** TARGETDIR=D:\\ /I \"http://***@files.example/p.msi\""),
              std::string::npos)
        << log;
    for (const char* secret : {"user", "pa55", "s3cret", "plain"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // msiexec itself gets everything as given.
    ASSERT_EQ(os.started.size(), 1u);
    EXPECT_NE(os.started[0].parameters.find("http://user:pa55@files.example/p.msi"), std::string::npos);
}

TEST_F(RunLogTest, ALogThatCannotBeWrittenOrIsOffChangesNothing) {
    os.commandLineText = "\"C:\\Setup\\setup.exe\" /qn";
    PayloadSpec spec;
    spec.package = std::vector<uint8_t>(3000, 'P');
    spec.expectedFileSize = -1;
    const std::vector<uint8_t> image = BuildImage(spec).bytes;

    auto runOnce = [&](FakeOs& platform) {
        auto fresh = std::make_unique<Launch>(platform);
        platform.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                             "CommonFilesDir", "C:\\Program Files\\Common Files");
        platform.files[platform.executable] = image;
        platform.commandLineText = os.commandLineText;
        return runLauncher(*fresh);
    };
    FakeOs logged, unwritable, noTemporaryFolder;
    unwritable.unwritablePaths.push_back(kPayloadLog);
    noTemporaryFolder.temporaryFolderPath = "";
    const int code = runOnce(logged);
    EXPECT_TRUE(logged.fileExists(kPayloadLog));
    for (FakeOs* platform : {&unwritable, &noTemporaryFolder}) {
        EXPECT_EQ(runOnce(*platform), code);
        ASSERT_EQ(platform->started.size(), 1u);
        EXPECT_EQ(platform->started[0].parameters, logged.started.at(0).parameters);
        EXPECT_EQ(platform->boxes.size(), logged.boxes.size());
        EXPECT_FALSE(platform->fileExists(kPayloadLog));
    }

    // Log=0 in the side file: no log at all.
    os.setIni("C:\\Setup\\setup.ini",
              "[VexaInstaller]\nProductName=Quiet\nProductCode={1}\nProductVersion=1.0\nProductFile=p.msi\nLog=0\n");
    os.files[os.executable] = BuildStubImage(16).bytes;
    EXPECT_EQ(runLauncher(state), kExitNormal);
    EXPECT_EQ(os.started.size(), 1u);
    EXPECT_TRUE(logFiles().empty());
}

TEST_F(RunLogTest, EarlyEndsSayWhy) {
    // A side file whose language choice is cancelled.
    os.setIni("C:\\Setup\\setup.ini",
              "[VexaInstaller]\nProductName=P\nProductCode={1}\nProductVersion=1.0\nProductFile=p.msi\n"
              "VexaInitLangDefault=English,1033\nLanguage1=German,1031\nVexaInitLangAlwaysPrompt=1\n");
    os.files[os.executable] = BuildStubImage(16).bytes;
    os.onDialog = [](DialogId) -> intptr_t { return kAnswerCancel; };
    EXPECT_EQ(runLauncher(state), kExitNormal);
    std::vector<std::string> lines = texts(logLines("C:\\Temp\\P Setup 2026-12-18 203015.log"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Language dialog: cancelled, entry 0",
                                        "Language: entry 0, the choice was cancelled",
                                        "Run ended with exit code 0: cancelled by the user"}));
}

// A locked payload that vexapack packs: the password typed into the dialog
// and the stored one never reach the log; each try's outcome does.
TEST_F(RunLogTest, LockedRunLogsNoPassword) {
    const fs::path folder = fs::temp_directory_path() /
                            ("vexa-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(folder);
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("stub.exe", vexatest::makeStub());
    vexatest::writeMsi(folder / "product.msi", {}, 70000);
    std::ofstream(folder / "setup.ini") << "[VexaInstaller]\nProductName=Locked\nProductVersion=1.0\n"
                                           "ProductCode={11111111-2222-3333-4444-555555555555}\n"
                                           "PackageFile=product.msi\nPackageFileName=PRODUCT.TMP\nCmdLine=/qn\n"
                                           "Password=Open Sesame\n";
    vexapack::ProgressSink quiet;
    vexapack::buildSetup(folder / "setup.ini", folder / "setup.exe", folder / "stub.exe", quiet);
    std::ifstream in(folder / "setup.exe", std::ios::binary);
    os.files[os.executable] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove_all(folder);
    os.commandLineText = "\"C:\\Setup\\setup.exe\"";
    const WindowHandle dialog = reinterpret_cast<WindowHandle>(0xD1A);
    std::vector<std::string> tries = {"guessed wrong", "open sesame"};
    os.onDialog = [&](DialogId) -> intptr_t {
        os.dialogResults.clear();
        state.password.opened(dialog);
        os.editTexts[kPasswordEdit] = tries.front();
        tries.erase(tries.begin());
        passwordDialogCommand(state.password, dialog, kAnswerOk);
        return os.dialogResults.back();
    };

    EXPECT_EQ(runLauncher(state), kExitNormal);
    ASSERT_EQ(os.started.size(), 1u);
    std::string log = Lower(os.fileText("C:\\Temp\\Locked Setup 2026-12-18 203015.log"));
    EXPECT_NE(log.find("ended with exit code 0: msiexec ended with exit code 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("sesame"), std::string::npos) << log;
    EXPECT_EQ(log.find("guessed"), std::string::npos) << log;
    const size_t refused = log.find("password dialog: refused\r\n");
    EXPECT_NE(refused, std::string::npos) << log;
    EXPECT_NE(log.find("password dialog: accepted\r\n", refused), std::string::npos) << log;
}

// The dialog's Cancel has a line of its own, and so does /password= in a
// person's run that falls back to the dialog.
TEST_F(RunLogTest, CancelledPasswordPromptIsLogged) {
    PayloadSpec spec;
    spec.package = std::vector<uint8_t>(100, 'P');
    spec.expectedFileSize = -1;
    spec.storedPassword = {'X', 'Y', 'Z', 0};
    os.files[os.executable] = BuildImage(spec).bytes;
    os.commandLineText = "\"C:\\Setup\\setup.exe\" /password=abc";
    os.onDialog = [](DialogId) -> intptr_t { return kAnswerCancel; };
    EXPECT_EQ(runLauncher(state), kExitFailed);
    std::vector<std::string> lines = texts(logLines(kPayloadLog));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Password from the command line: refused", "Password dialog: cancelled",
                                        "Run ended with exit code 1: cancelled by the user"}));
}

// The user's language found as the dialog opens: the dialog never shows, and
// only the match is logged.
TEST_F(RunLogTest, ALanguageDialogThatNeverShowedHasNoLine) {
    os.setIni("C:\\Setup\\setup.ini",
              "[VexaInstaller]\nProductName=P\nProductCode={1}\nProductVersion=1.0\nProductFile=p.msi\n"
              "VexaInitLangDefault=English,1033\nLanguage1=German,1031\n");
    os.files[os.executable] = BuildStubImage(16).bytes;
    os.userLanguage = 1031;
    const WindowHandle dialog = reinterpret_cast<WindowHandle>(0xD1A);
    os.onDialog = [&](DialogId) -> intptr_t {
        os.dialogResults.clear();
        state.language.opened(dialog);
        return os.dialogResults.empty() ? kAnswerCancel : os.dialogResults.back();
    };
    EXPECT_EQ(runLauncher(state), kExitNormal);
    const std::string log = os.fileText("C:\\Temp\\P Setup 2026-12-18 203015.log");
    EXPECT_NE(log.find("Language: entry 1 matches the user's language 1031"), std::string::npos) << log;
    EXPECT_EQ(log.find("Language dialog"), std::string::npos) << log;
}

// Runs started in the same second each write a log of their own.
TEST_F(RunLogTest, RunsOfOneSecondHaveALogEach) {
    PayloadSpec spec;
    spec.package = std::vector<uint8_t>(100, 'P');
    spec.expectedFileSize = -1;
    for (int run = 0; run < 3; ++run) {
        os.files[os.executable] = BuildImage(spec).bytes;
        renewState();
        EXPECT_EQ(runLauncher(state), kExitNormal);
    }
    const std::string stem = "C:\\Temp\\Test Product Setup 2026-12-18 203015";
    EXPECT_EQ(logFiles(), (std::vector<std::string>{stem + " (2).log", stem + " (3).log", stem + ".log"}));
    for (const std::string& path : logFiles()) {
        const std::vector<std::string> lines = logLines(path);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("Run ended") != std::string::npos; }),
                  1)
            << path;
    }
}

// A download's line names the URL without its credentials, the route that
// the download client took, the status, the bytes counted and the client's text.
TEST(RunLogDownload, NamesRouteStatusAndSizeWithoutCredentials) {
    struct Case {
        bool library;        // the client holds an internet handle
        bool socketRequest;  // the socket engine composed a request
        const char* proxyHost;
        bool socks;
        const char* route;
        uint8_t redirects = 0;
    } cases[] = {
        {true, false, "", false, "system internet library"},
        {true, true, "", false, "sockets, direct"},
        {false, true, "proxy.example", false, "sockets, HTTP proxy proxy.example:8080"},
        {false, true, "socks.example", true, "sockets, SOCKS proxy socks.example:8080"},
        // The URL a redirect led to, its credentials masked as the asked URL's.
        {false, true, "", false, "sockets, direct, redirected 2 times to http://***@mirror.example/r.exe", 2},
    };
    for (const Case& c : cases) {
        RuntimeFixture f;
        f.os.fileVersions.clear();
        f.requireMsi(0x00020000, 0);
        f.payload("nine-x runtime", "");
        f.url(RuntimeKind::RuntimeNT, "http://me:hunter2@127.0.0.40/instmsiw.exe", 1000000);
        FakeNetOs net;
        auto client = std::make_unique<net::DownloadClient>(f.os, net);
        client->proxy.proxyHost.set(c.proxyHost);
        client->proxy.proxyPort = 8080;
        client->proxy.socksProxy = c.socks;
        if (c.library) client->transfer.internetHandle.reset(net, reinterpret_cast<InternetHandle>(0x1E7));
        client->transfer.viaSockets = c.socketRequest;
        client->transfer.redirects = c.redirects;
        copyText(client->transfer.redirectUrl, sizeof client->transfer.redirectUrl,
                 "http://me:hunter2@mirror.example/r.exe");
        f.state.runtime.downloadClient = client.get();
        f.state.runtime.downloadRuntime = [](RuntimePhase&, const net::DownloadRequest& request) -> int32_t {
            std::strcpy(request.diagnosticText, "\r\n\r\nHTTP/1.0 404 Not Found");
            *request.progressCounter += 300;
            return net::kStatusServerError;
        };
        openRunLog(f.state.log, f.state.run, {f.state.startUp.modulePath.c_str(), nullptr, f.state.startUp.commandTail.c_str()});

        EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Stop);

        std::string log = f.os.fileText("C:\\Temp\\Product Setup 2026-12-18 203015.log");
        EXPECT_NE(log.find("Runtime: Windows Installer 0.0.0.0 found, 2.0.0.0 required; installing the runtime"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(std::string("Download http://***@127.0.0.40/instmsiw.exe: ") + c.route +
                           "; status -3, 300 bytes; client:     HTTP/1.0 404 Not Found\r\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
    }
}

// A line longer than the log's limit is masked before it is cut: the cut
// must not end a URL's credentials before their '@', nor a quoted password.
TEST_F(RunLogTest, ALongLineIsMaskedBeforeItIsCut) {
    for (size_t filler = 940; filler < 1000; filler += 3) {
        SCOPED_TRACE(filler);
        os = FakeOs{};
        renewState();
        os.setRegistry(RegistryRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                       "CommonFilesDir", "C:\\Program Files\\Common Files");
        PayloadSpec spec;
        spec.package = std::vector<uint8_t>(100, 'P');
        os.files[os.executable] = BuildImage(spec).bytes;
        os.commandLineText = "\"C:\\Setup\\setup.exe\" /quiet FILLER=" + std::string(filler, 'x') +
                             " URL=http://www:TopSecret@intranet/x \"DBPASSWORD=Open Sesame42\"";
        EXPECT_EQ(runLauncher(state), 0);
        const std::string log = os.fileText(kPayloadLog);
        ASSERT_NE(log.find("Command line: FILLER="), std::string::npos);
        EXPECT_EQ(log.find("Top"), std::string::npos) << log;
        EXPECT_EQ(log.find("Sesame"), std::string::npos);
        for (const std::string& line : logLines(kPayloadLog)) EXPECT_LE(line.size(), sizeof kStamp - 1 + 1000);
    }
}

TEST(RunLogMask, CredentialsAndPasswordPropertiesBecomeStars) {
    struct Case {
        const char* text;
        const char* logged;
    } cases[] = {
        {"http://user:pass@host/a.msi", "http://***@host/a.msi"},
        {"ftp://host/a@b", "ftp://host/a@b"},   // an "@" in the path is no user information
        {"\"http://u@h\" x", "\"http://***@h\" x"},
        {"http://a@b@host:81/x?y=z@w", "http://***@host:81/x?y=z@w"},
        {"://", "://"},
        {"PASSWORD=x Y=1", "PASSWORD=*** Y=1"},
        {"db.Password=\"a b\" Q=2", "db.Password=\"***\" Q=2"},
        {"MYPASSWORD=\"unclosed", "MYPASSWORD=\"***\""},
        {"PASSWORDLESS=1", "PASSWORDLESS=***"},
        {"PASS=1 WORD=2", "PASS=1 WORD=2"},
        {"a\r\nb\tc", "a  b c"},
        // The client takes everything up to the host's '/' and its last '@'
        // as user and password, blanks, quotes, '?' and '#' among them.
        {"http://bob:s3cr?et@host/f.exe", "http://***@host/f.exe"},
        {"http://bob:s3cr#et@host/f.exe", "http://***@host/f.exe"},
        {"Download http://bob:a b\tc\"d@host/f.exe: sockets", "Download http://***@host/f.exe: sockets"},
        {"http://bob:x@y@host:8080/f?u=me@there", "http://***@host:8080/f?u=me@there"},
        {"http://host:8080/f.exe and me@there", "http://host:8080/f.exe and me@there"},
        {"http=http://puser:ppw@proxy:3128", "http=http://***@proxy:3128"},
        // Property values as msiexec reads them: "" is a quote inside quotes.
        {"DBPASSWORD=\"a \"\"b\"\" secret\" NEXT=1", "DBPASSWORD=\"***\" NEXT=1"},
        {"PASSWORD=ab\"c d\"e NEXT=1", "PASSWORD=*** NEXT=1"},
        {"PASSWORD=\"\" NEXT=1", "PASSWORD=\"***\" NEXT=1"},
        {"PASSWORD=\"x\"\" y\" NEXT=1", "PASSWORD=\"***\" NEXT=1"},
        {"PASSWORD=\"x\"\"\" y\" NEXT=1", "PASSWORD=\"***\" y\" NEXT=1"},   // "x""" is x" and its close
        {"PASSWORD= NEXT=1", "PASSWORD=*** NEXT=1"},
        {"Password=\"a\"tail NEXT=1", "Password=\"***\" NEXT=1"},
        // a whole argument in quotes, as Windows' argument builders write one
        {"A=1 \"PASSWORD=Open Sesame42\" NEXT=1", "A=1 \"PASSWORD=***\" NEXT=1"},
        {"\"/password=Open Sesame42\" NEXT=1", "\"/password=***\" NEXT=1"},
        {"\"DBPASSWORD=a \"\"b c\"\" d\" NEXT=1", "\"DBPASSWORD=***\" NEXT=1"},
        {"\"X=1\" \"PASSWORD=a b\"", "\"X=1\" \"PASSWORD=***\""},
    };
    for (const Case& c : cases) {
        char buffer[128];
        maskLogText(c.text, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.logged) << c.text;
    }
    char small[8];
    maskLogText("http://user:pass@host/", small, sizeof small);
    EXPECT_STREQ(small, "http://");   // cut, never past the buffer
}

}  // namespace
}  // namespace vexa::test
