// The exit-code table that runtimes and prerequisites share: Windows
// Installer's conventions underneath, a table's own rules in front.

#include <gtest/gtest.h>

#include <string>

#include "format/exit_code_table.h"

namespace vexa {
namespace {

TEST(ExitCodeTable, ConventionsAndTheRuntimesRestartCode) {
    // Each code has two expected meanings, one without rules and one under the runtimes' table.
    // Only 8192 differs: a failure by the conventions, a restart for a runtime.
    const struct {
        uint32_t code;
        ExitMeaning plain;
        ExitMeaning runtime;
    } rows[] = {
        {0, ExitMeaning::Success, ExitMeaning::Success},       {1638, ExitMeaning::Success, ExitMeaning::Success},
        {3010, ExitMeaning::Restart, ExitMeaning::Restart},    {1641, ExitMeaning::Restart, ExitMeaning::Restart},
        {1602, ExitMeaning::Cancel, ExitMeaning::Cancel},      {1603, ExitMeaning::Failure, ExitMeaning::Failure},
        {8192, ExitMeaning::Failure, ExitMeaning::Restart},    {1, ExitMeaning::Failure, ExitMeaning::Failure},
        {0xFFFFFFFFu, ExitMeaning::Failure, ExitMeaning::Failure},
    };
    const ExitCodeTable plain, runtime = runtimeExitCodes();
    for (const auto& row : rows) {
        EXPECT_EQ(plain.meaningOf(row.code), row.plain) << row.code;
        EXPECT_EQ(runtime.meaningOf(row.code), row.runtime) << row.code;
    }
}

TEST(ExitCodeTable, TextFormOverridesTheConventions) {
    ExitCodeTable table;
    // Blanks and tabs separate the rules and may also lead or trail. Codes may be decimal or
    // hexadecimal, and the meaning's case does not matter.
    ASSERT_TRUE(parseExitCodeTable("  5100=restart 0x66=SUCCESS\t3010=failure 1602=cancel ", table));
    EXPECT_EQ(table.meaningOf(5100), ExitMeaning::Restart);
    // 0x66 is 6 * 16 + 6 = 102.
    EXPECT_EQ(table.meaningOf(102), ExitMeaning::Success);
    EXPECT_EQ(table.meaningOf(3010), ExitMeaning::Failure);
    EXPECT_EQ(table.meaningOf(1641), ExitMeaning::Restart) << "the rest of the conventions stay";
    EXPECT_EQ(table.meaningOf(7), ExitMeaning::Failure);

    // Empty text is valid and yields a table without rules, not an error.
    ExitCodeTable empty;
    EXPECT_TRUE(parseExitCodeTable("", empty));
    EXPECT_EQ(empty.count, 0);
}

TEST(ExitCodeTable, UnreadableTextNamesWhereItFails) {
    // errorAt is the offset where the failing rule starts, not that of the bad character:
    // "12=maybe" reports 0, and in "0=success 5" the lone 5 stands at 10. 4294967296 is 2^32, one
    // more than a 32-bit code can hold.
    const struct {
        const char* text;
        size_t errorAt;
    } rows[] = {
        {"0=success 5", 10},      {"=success", 0},           {"12=", 0},
        {"12=maybe", 0},          {"1=success x=restart", 10}, {"4294967296=failure", 0},
        {"0x=success", 0},        {"12 =success", 0},        {"1=successful", 0},
    };
    for (const auto& row : rows) {
        ExitCodeTable table;
        // None of the rows expects 999, so a parser that fails without setting the offset is
        // noticed.
        size_t at = 999;
        EXPECT_FALSE(parseExitCodeTable(row.text, table, &at)) << row.text;
        EXPECT_EQ(at, row.errorAt) << row.text;
    }
    std::string full;
    // The <= makes one rule more than kMaxRules, each with its own code from 100 up, so none
    // repeats an earlier one.
    for (int i = 0; i <= ExitCodeTable::kMaxRules; ++i) full += std::to_string(100 + i) + "=success ";
    ExitCodeTable table;
    EXPECT_FALSE(parseExitCodeTable(full.c_str(), table)) << "more rules than the table holds";
}

}  // namespace
}  // namespace vexa
