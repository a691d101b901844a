// Version comparison, version keys, product-code packing and the filling of
// the ExistError question.

#include <gtest/gtest.h>

#include <string>

#include "handoff/previous_version.h"
#include "handoff/resume.h"
#include "prereq/runtime_detection.h"

namespace vexa {
namespace {

// Checks helpers that work on plain values and caller-supplied buffers, with tables of inputs and
// expected results. Both version tests pass a version as two 32-bit halves: major and minor in the
// high and low words of the first, build and revision in those of the second, so 0x0001000A,
// 0x04050000 is 1.10.1029.0. The three functions that write text get the buffer's size and are
// also tried with one that is too small: formatVersionKey and fillTextPlaces cut their text, while
// packProductCode refuses.
TEST(InstalledVersionIsOlder, ComparesMajorMinorThenBuildNeverRevision) {
    struct Row {
        uint32_t installedMS, installedLS, requiredMS, requiredLS;
        bool older;
    };
    const Row rows[] = {
        {0x0001000A, 0x04050000, 0x0001000A, 0x04050001, false},   // 1.10.1029.0 vs .1: revision ignored
        {0x0001000A, 0x04040005, 0x0001000A, 0x04050001, true},    // 1.10.1028.5
        {0x0001000B, 0x00000000, 0x0001000A, 0x04050001, false},   // 1.11.0.0
        {0x00020000, 0x0A280000, 0x0001000A, 0x04050001, false},   // 2.0.2600.0
        {0x00000000, 0x00000000, 0x0001000A, 0x04050001, true},    // no MSI.DLL
        {0x00000000, 0x00000000, 0x00000000, 0x00000000, false},   // nothing required
        {0x00010000, 0xFFFF0000, 0x00020000, 0x00000000, true},    // minor/major decide before the build
        {0x80000000, 0x00000000, 0x00010000, 0x00000000, false},   // unsigned comparison
        {0x00040005, 0x17700000, 0x00040005, 0x17710000, true},    // build 6000 below 6001
    };
    for (const Row& row : rows)
        EXPECT_EQ(installedVersionIsOlder(row.installedMS, row.installedLS, row.requiredMS, row.requiredLS),
                  row.older)
            << std::hex << row.installedMS << "." << row.installedLS << " vs " << row.requiredMS << "."
            << row.requiredLS;
}

TEST(FormatVersionKey, PrintsMajorMinorBuild) {
    char text[32];
    // The build is the high word, 0x10E2 = 4322; the low word 0x023D is the revision and is not
    // printed.
    formatVersionKey(0x00010001, 0x10E2023D, text, sizeof text);
    EXPECT_STREQ(text, "v1.1.4322");
    formatVersionKey(0x00020000, 0xC627002A, text, sizeof text);
    EXPECT_STREQ(text, "v2.0.50727");
    // The longest possible key: 18 characters and the terminator, 19 bytes in all.
    formatVersionKey(0xFFFFFFFF, 0xFFFFFFFF, text, sizeof text);
    EXPECT_STREQ(text, "v65535.65535.65535");
    // Five bytes hold four characters and the terminator, so "v2.0.50727" ends after "v2.0".
    char small[5];
    formatVersionKey(0x00020000, 0xC627002A, small, sizeof small);
    EXPECT_STREQ(small, "v2.0");
}

TEST(PackProductCode, PacksBracedGuidsAndRefusesOtherShapes) {
    struct Row {
        const char* code;
        const char* packed;   // nullptr: refused
    };
    // The first three groups are reversed as a whole, 12345678 to 87654321; in the last two the
    // digits of each pair change places, 1234 to 2143. Letters keep their case.
    const Row rows[] = {
        {"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", "87654321CBA90FED21436587A9CBED0F"},
        {"{abcdef01-2345-6789-abcd-ef0123456789}", "10fedcba54329876badcfe1032547698"},
        {"12345678-9ABC-DEF0-1234-56789ABCDEF0", nullptr},     // no braces
        {"{12345678-9ABC-DEF0-1234-56789ABCDEF}", nullptr},    // short
        {"{12345678-9ABC-DEF0-1234-56789ABCDEF00}", nullptr},  // long
        {"{12345678-9ABC-DEF0-1234-56789ABCDEFG}", nullptr},   // not hexadecimal
        {"{12345678_9ABC-DEF0-1234-56789ABCDEF0}", nullptr},   // hyphen missing
        {"", nullptr},
    };
    for (const Row& row : rows) {
        // The old content shows that a refusal empties the buffer instead of leaving it as it was.
        char packed[33] = "unchanged";
        bool ok = packProductCode(row.code, packed, sizeof packed);
        EXPECT_EQ(ok, row.packed != nullptr) << row.code;
        EXPECT_STREQ(packed, row.packed ? row.packed : "") << row.code;
    }
    // The packed code has 32 digits, so 32 bytes leave no room for the terminator.
    char tooSmall[32];
    EXPECT_FALSE(packProductCode("{12345678-9ABC-DEF0-1234-56789ABCDEF0}", tooSmall, sizeof tooSmall));
}

TEST(FillTextPlaces, FillsOnlyPercentSInOrder) {
    const char* values[] = {"Prod", "1.0", "Prod", "2.0", "Prod"};
    struct Row {
        const char* format;
        const char* filled;
    };
    const Row rows[] = {
        {"%s Version %s is installed; install %s %s? (%s)", "Prod Version 1.0 is installed; install Prod 2.0? (Prod)"},
        {"%d %x %n %p %% %s", "%d %x %n %p %% Prod"},           // never a printf format
        {"%s%s%s%s%s%s%s", "Prod1.0Prod2.0Prod%s%s"},            // more places than values
        {"100%", "100%"},
        {"%", "%"},
        {"", ""},
    };
    for (const Row& row : rows) {
        char text[128];
        // The 5 must match the number of values; places after the fifth keep their "%s" as text.
        fillTextPlaces(row.format, values, 5, text, sizeof text);
        EXPECT_STREQ(text, row.filled) << row.format;
    }
    // Seven characters and the terminator fit, so the cut falls inside "and".
    char small[8];
    fillTextPlaces("%s and more", values, 5, small, sizeof small);
    EXPECT_STREQ(small, "Prod an");
}

}  // namespace
}  // namespace vexa
