#pragma once
// The words of a command tail as msiexec reads them, for every rule that
// looks for a switch in it (the launcher's own switches, msiexec's action
// and UI level): a blank or a tab outside double quotes ends a word, a
// double quote opens or closes a quoted part, and inside one a doubled
// quote ("") stands for one quote. A switch counts only as a word of its
// own, so a property value such as DIR=C:/Apps/x or PROP="a /quiet" is
// never taken for one.

#include <cstddef>

namespace vexa {

inline bool isWordBreak(char c) { return c == ' ' || c == '\t'; }

// The first character of the word at or behind p (breaks skipped), or null
// when only breaks are left.
const char* wordAt(const char* p);
// The first break outside quotes behind the word that starts at word, or
// its terminating NUL.
const char* wordEnd(const char* word);

// Reads one word character by character without its quotes.
struct WordReader {
    explicit WordReader(const char* word) : at(word) {}
    const char* at;
    bool quoted = false;   // at the word's end: a quote was left open

    // The next character of the word, false at its end.
    bool next(char& c);
    // True when the word goes on with the lower-case text (compared in any
    // letter case), which is then consumed; the reader is unchanged otherwise.
    bool take(const char* lowerText);
};

}  // namespace vexa
