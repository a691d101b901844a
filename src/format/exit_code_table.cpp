/*
 * Turns exit codes into meanings through a small fixed table that is searched before the built-in
 * installer rules. The parser splits the text at blanks, and each pair is checked in full before
 * its rule is appended. Rules keep the order in which they were added, which decides between
 * duplicates.
 */
#include "format/exit_code_table.h"

namespace vexa {

namespace {

constexpr uint32_t kDotNet1RestartRequest = 8192;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The word from text up to end equals name, in any letter case.
bool wordIs(const char* text, const char* end, const char* name) {
    // Only the text is folded, so name must be lower case. Both must end together: "rest" does not
    // match "restart".
    for (; text < end && *name; ++text, ++name)
        if (Lower(*text) != *name) return false;
    return text == end && *name == '\0';
}

int digitValue(char c, uint32_t base) {
    // 99 lies above either base, so other characters give -1, as does "a" in base 10, where its
    // value 10 is too large.
    int value = c >= '0' && c <= '9' ? c - '0' : (Lower(c) >= 'a' && Lower(c) <= 'f' ? Lower(c) - 'a' + 10 : 99);
    return value < static_cast<int>(base) ? value : -1;
}

// A decimal or 0x-hexadecimal number that fits 32 bits, ending at end.
bool readCode(const char* text, const char* end, uint32_t& code) {
    uint32_t base = 10;
    // A bare "0x" stays decimal and then fails at the x.
    if (end - text > 2 && text[0] == '0' && Lower(text[1]) == 'x') {
        base = 16;
        text += 2;
    }
    if (text == end) return false;
    uint64_t value = 0;
    for (; text < end; ++text) {
        int digit = digitValue(*text, base);
        if (digit < 0) return false;
        value = value * base + static_cast<uint32_t>(digit);
        // Checking after every digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit product cannot wrap.
        if (value > 0xFFFFFFFFull) return false;
    }
    code = static_cast<uint32_t>(value);
    return true;
}

bool readPair(const char* pair, const char* end, ExitCodeTable& table) {
    const char* equals = pair;
    while (equals < end && *equals != '=') ++equals;
    uint32_t code;
    if (equals == end || !readCode(pair, equals, code)) return false;
    for (int meaning = 0; meaning < 4; ++meaning)
        if (wordIs(equals + 1, end, kExitMeaningNames[meaning]))
            return table.add(code, static_cast<ExitMeaning>(meaning));
    return false;
}

}  // namespace

ExitMeaning ExitCodeTable::meaningOf(uint32_t code) const {
    for (int i = 0; i < count; ++i)
        if (rules[i].code == code) return rules[i].meaning;
    for (const ExitCodeRule& rule : kInstallerExitRules)
        if (rule.code == code) return rule.meaning;
    return ExitMeaning::Failure;
}

// Duplicates are not looked for: a later rule for the same code takes a slot but never decides.
bool ExitCodeTable::add(uint32_t code, ExitMeaning meaning) {
    if (count >= kMaxRules) return false;
    rules[count++] = {code, meaning};
    return true;
}

ExitCodeTable runtimeExitCodes() {
    ExitCodeTable table;
    table.add(kDotNet1RestartRequest, ExitMeaning::Restart);
    return table;
}

bool parseExitCodeTable(const char* text, ExitCodeTable& table, size_t* errorAt) {
    const char* start = text;
    while (*text) {
        while (*text == ' ' || *text == '\t') ++text;
        if (!*text) break;
        const char* end = text;
        while (*end && *end != ' ' && *end != '\t') ++end;
        // Pairs before the bad one stay in the table. For "0=success 5=maybe" errorAt becomes 10,
        // the start of the second pair.
        if (!readPair(text, end, table)) {
            if (errorAt) *errorAt = static_cast<size_t>(text - start);
            return false;
        }
        text = end;
    }
    return true;
}

}  // namespace vexa
