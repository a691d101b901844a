// A downloaded runtime that the author pinned runs only when its SHA-256 is
// the pin, checked on the locked file after the signature; a mismatch ends
// as a failed download does. Without a pin the signature decides alone.

#include <gtest/gtest.h>

#include <cstring>

#include "format/payload_options.h"
#include "format/sha256.h"
#include "net/download.h"
#include "prereq_support.h"
#include "run/messages.h"

namespace vexa {
namespace {

using test::RuntimeFixture;

constexpr char kUrl[] = "http://127.0.0.40/instmsiw.exe";
// The first private folder of the scripted platform's random bytes.
constexpr char kTarget[] = "C:\\Temp\\KVB0101010101010101\\KVB.exe";
const std::vector<uint8_t> kBody(1000000, 'R');

int32_t WriteBody(RuntimePhase& phase, const net::DownloadRequest& request) {
    static_cast<test::FakeOs&>(phase.files).files[request.target] = kBody;
    *request.progressCounter += request.progressUnits;
    return 0;
}

void DigestOf(const std::vector<uint8_t>& bytes, uint8_t (&digest)[kSha256Size]) {
    Sha256 sha;
    sha.add(bytes.data(), bytes.size());
    sha.finish(digest);
}

// The NT runtime downloaded on Windows NT, its signature trusted.
struct PinnedDownload : RuntimeFixture {
    int locksDuringRun = -1;
    PinnedDownload() {
        os.fileVersions.clear();
        requireMsi(0x00020000, 0);
        payload("nine-x runtime", "");
        url(RuntimeKind::RuntimeNT, kUrl, 1000000);
        state.runtime.downloadRuntime = WriteBody;
        os.signatureResults[kTarget] = 0;
        os.onStart = [this](const test::StartedProgram&) { locksDuringRun = os.lockedFiles; };
    }
    // The options record as vexapack writes it, read as the launcher reads it.
    void pin(const uint8_t (&digest)[kSha256Size]) {
        PayloadOptions options;
        std::memcpy(options.pins[static_cast<int>(RuntimeKind::RuntimeNT)], digest, kSha256Size);
        options.pinned = 1 << static_cast<int>(RuntimeKind::RuntimeNT);
        uint8_t record[kMaxPayloadOptionsSize];
        const uint32_t size = writePayloadOptions(options, record);
        MemoryByteSource source(record, size);
        PayloadSection section;
        section.rawSize = size;
        state.payloadSettings.readOptions(source, section);
    }
};

TEST(RuntimePin, MatchingPinRunsTheLockedFile) {
    PinnedDownload f;
    uint8_t digest[kSha256Size];
    DigestOf(kBody, digest);
    f.pin(digest);
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    ASSERT_EQ(f.os.started.size(), 1u);
    EXPECT_EQ(f.os.started[0].program, kTarget);
    EXPECT_EQ(f.locksDuringRun, 1);   // still locked while it runs
    EXPECT_TRUE(f.os.boxes.empty());
}

TEST(RuntimePin, MismatchOrUnsignedIsRefusedWithTheInternetTextAndTheFileDeleted) {
    char internet[256] = {};
    {
        PinnedDownload probe;
        MessageText(*probe.state.run.settings, probe.state.os, MessageId::Internet, internet, sizeof internet);
    }
    struct Row {
        const char* name;
        int32_t signature;
        bool pinMatches;
        std::string diagnostic;
    } rows[] = {
        {"signed, other SHA-256", 0, false, "Sha256=mismatch\r\n"},
        // The signature is checked first: an unsigned file is refused for it.
        {"unsigned, matching SHA-256", static_cast<int32_t>(0x800B0100), true, "Signature=0x800B0100\r\n"},
    };
    for (const Row& row : rows) {
        PinnedDownload f;
        uint8_t digest[kSha256Size];
        DigestOf(kBody, digest);
        if (!row.pinMatches) digest[31] ^= 1;
        f.pin(digest);
        f.os.signatureResults[kTarget] = row.signature;
        EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Stop) << row.name;
        EXPECT_EQ(f.state.run.exitCode, 0) << row.name;
        ASSERT_EQ(f.os.boxes.size(), 1u) << row.name;
        EXPECT_EQ(f.os.boxes[0].text, std::string(internet) + " " + row.diagnostic) << row.name;
        EXPECT_EQ(f.os.boxes[0].caption, "Install") << row.name;
        EXPECT_FALSE(f.os.fileExists(kTarget)) << row.name;
        EXPECT_TRUE(f.os.started.empty()) << row.name;
        EXPECT_EQ(f.os.lockedFiles, 0) << row.name;
    }
}

TEST(RuntimePin, WithoutAPinTheSignatureDecidesAlone) {
    PinnedDownload f;
    EXPECT_EQ(ensureRuntime(f.state.runtime), Next::Continue);
    EXPECT_EQ(f.os.started.size(), 1u);
    EXPECT_EQ(f.os.verifiedFiles, std::vector<std::string>{kTarget});
}

// The side file carries the same key; a value that is no 64 hex digits
// refuses the download rather than dropping the check.
TEST(RuntimePin, SideFilePinsTooAndAMistypedPinMatchesNothing) {
    uint8_t digest[kSha256Size];
    DigestOf(kBody, digest);
    char hex[2 * kSha256Size + 1];
    sha256Hex(digest, hex);
    struct Row {
        std::string pin;
        bool runs;
    } rows[] = {{hex, true}, {std::string(hex).substr(0, 63), false}, {std::string(hex, 63) + "g", false}};
    for (const Row& row : rows) {
        RuntimeFixture f;
        f.os.fileVersions.clear();
        f.state.runtime.downloadRuntime = WriteBody;
        f.os.signatureResults[kTarget] = 0;
        f.sideFile(std::string("[VexaInstaller]\nProductCode={1}\nProductVersion=1\nRuntimeVersion=2.0\nRuntimeNT=") +
                   kUrl + "\nRuntimeSizeNT=1000000\nRuntimeNTSha256=" + row.pin + "\n");
        EXPECT_EQ(ensureRuntime(f.state.runtime), row.runs ? Next::Continue : Next::Stop) << row.pin;
        EXPECT_EQ(f.os.started.size(), row.runs ? 1u : 0u) << row.pin;
        EXPECT_FALSE(!row.runs && f.os.fileExists(kTarget)) << row.pin;
    }
}

}  // namespace
}  // namespace vexa
