#pragma once
// The language list: the prompt of the language dialog, the first entry (the
// package's own language) and the further entries, one per transform.
//
// With a payload the list stands in the ConfigBlock right behind the runtime
// sources, at the shared read position; it is consumed once, always to its
// end, so that the position then stands at the first runtime stream. In
// side-configuration mode the same texts come from the keys
// "VexaInitLangPrompt", "VexaInitLangDefault" and "Language1", "Language2", ...

#include <cstddef>
#include <cstdint>

#include "launcher/launch_state.h"
#include "format/byte_source.h"

namespace vexa {

// The entry buffer: bounds a stored entry, its NUL included.
constexpr size_t kLanguageEntrySize = 520;
// A side-configuration "Language%d" value is read into this much.
constexpr size_t kSideLanguageEntrySize = 256;

// Reads the list in stored order: readPrompt, readFirstEntry, then
// readNextEntry until it returns false, then finish.
class LanguageListReader {
public:
    // Reads the payload's list from the launcher's own file.
    explicit LanguageListReader(LaunchState& state);
    // Reads the payload's list from source (tests, fuzzing).
    LanguageListReader(LaunchState& state, ByteSource& source);

    // The prompt text; empty when none is configured.
    void readPrompt(char* buffer, size_t capacity);
    // The first entry; "English" when it is empty.
    void readFirstEntry(char* buffer, size_t capacity);
    // The next further entry; false when the list has ended (no entries left,
    // an empty entry, a missing key, or a read that fell short).
    bool readNextEntry(char* buffer, size_t capacity);
    // Passes over the further entries not yet read, so that in payload mode
    // the position stands behind the whole list.
    void finish();

private:
    LaunchState& state_;
    ByteSource& payload_;
    int remaining_ = 0;        // payload mode: further entries still stored
    int nextKey_ = 1;          // side-configuration mode: the number of the next "Language%d"
    bool ended_ = false;       // an empty entry ended the list
    bool failed_ = false;      // a read fell short: nothing more can be read

    void readStored(uint32_t length, char* buffer, size_t capacity);
    void readStoredEntry(char* buffer, size_t capacity);
    void readKey(const char* key, size_t limit, char* buffer, size_t capacity);
};

// True when the language dialog has to run: a payload with further entries,
// or a side configuration with a non-empty "Language1".
bool HasFurtherLanguages(LaunchState& state);

}  // namespace vexa
