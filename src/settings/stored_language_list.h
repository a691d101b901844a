#pragma once
// The language list of a payload: the prompt of the language dialog, the
// first entry (the package's own language) and the further entries, one per
// transform. It stands in the ConfigBlock right behind the runtime sources
// and is read once, always to its end, so that the source then stands at the
// first runtime stream.

#include <cstddef>
#include <cstdint>

#include "base/fixed_text.h"
#include "format/byte_source.h"

namespace vexa {

// The entry buffer: bounds a stored entry, its NUL included.
constexpr size_t kLanguageEntrySize = 520;

class StoredLanguageList {
public:
    // Reads the list from the source's position: the prompt and the first
    // entry of the given stored lengths, then furtherCount entries, each
    // behind a 16-bit length. An empty entry ends the list that is offered,
    // but the entries behind it are still passed over; a read that falls
    // short ends the reading. Texts longer than an entry buffer are cut.
    void read(ByteSource& source, uint32_t promptLength, uint32_t firstLength, int furtherCount);

    const char* prompt() const { return prompt_; }
    const char* first() const { return first_; }
    // The stored count, whatever could be read.
    int furtherCount() const { return furtherCount_; }
    // The entries before the first empty or unreadable one.
    int offeredCount() const { return offeredCount_; }
    // number counts from 1; null beyond the offered entries.
    const char* further(int number) const {
        return number >= 1 && number <= offeredCount_ ? entries_[number - 1] : nullptr;
    }

private:
    // All written by read before they are read; the launcher's records that
    // hold the list are zero-filled anyway.
    char prompt_[kLanguageEntrySize];
    char first_[kLanguageEntrySize];
    int furtherCount_ = 0;
    int offeredCount_ = 0;
    char entries_[255][kLanguageEntrySize];
};

}  // namespace vexa
