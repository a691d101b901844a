#pragma once
// What an installer's exit code means. Windows Installer's conventions are
// the base every table starts from; a table adds its own codes in front of
// them (the .NET Framework 1.x installers' 8192, an author's CODE=meaning
// list), and the first rule that names a code decides.
//
// Text form, as an author writes it: "CODE=meaning" pairs separated by
// blanks, CODE decimal or 0x-hexadecimal, meaning one of success, restart,
// cancel, failure (any letter case).

#include <cstddef>
#include <cstdint>

namespace vexa {

enum class ExitMeaning : uint8_t { Success, Restart, Cancel, Failure };

struct ExitCodeRule {
    uint32_t code;
    ExitMeaning meaning;
};

// 0 and 1638 (another version is already there) success, 3010 and 1641 a
// restart, 1602 a cancel; every other code a failure.
inline constexpr ExitCodeRule kInstallerExitRules[] = {
    {0, ExitMeaning::Success},    {1638, ExitMeaning::Success}, {3010, ExitMeaning::Restart},
    {1641, ExitMeaning::Restart}, {1602, ExitMeaning::Cancel},
};

// The words of the text form, in the order of ExitMeaning.
inline constexpr const char* kExitMeaningNames[] = {"success", "restart", "cancel", "failure"};

struct ExitCodeTable {
    static constexpr int kMaxRules = 16;
    ExitCodeRule rules[kMaxRules] = {};
    uint8_t count = 0;

    ExitMeaning meaningOf(uint32_t code) const;
    // False when the table is full.
    bool add(uint32_t code, ExitMeaning meaning);
};

// The runtimes' table: the conventions, and 8192, the restart request of
// the .NET Framework 1.x installers.
ExitCodeTable runtimeExitCodes();

// Reads the text form into table (which keeps what it had in front). False,
// with the byte offset of the first pair it could not read in errorAt, when
// a pair is malformed, names an unknown meaning or does not fit.
bool parseExitCodeTable(const char* text, ExitCodeTable& table, size_t* errorAt = nullptr);

}  // namespace vexa
