#include "settings/stored_language_list.h"

namespace vexa {

namespace {

// Reads a stored text of length bytes (NUL included). Whatever does not fit
// the buffer is passed over, so the position always lands behind the text.
// False when the source fell short; the text is then empty.
bool readStored(ByteSource& source, uint32_t length, char* buffer) {
    constexpr uint32_t kKept = kLanguageEntrySize - 1;
    uint32_t kept = length < kKept ? length : kKept;
    bool complete = source.readExact(buffer, static_cast<int32_t>(kept)) && (length == kept || source.skip(length - kept));
    buffer[complete ? kept : 0] = '\0';
    return complete;
}

bool readStoredEntry(ByteSource& source, char* buffer) {
    uint8_t stored[2];
    if (!source.readExact(stored, 2)) {
        buffer[0] = '\0';
        return false;
    }
    return readStored(source, static_cast<uint32_t>(stored[0] | stored[1] << 8), buffer);
}

}  // namespace

void StoredLanguageList::read(ByteSource& source, uint32_t promptLength, uint32_t firstLength, int furtherCount) {
    furtherCount_ = furtherCount;
    offeredCount_ = 0;
    bool readable = readStored(source, promptLength, prompt_);
    // The first entry is read even behind a short prompt: it then stays empty.
    readable = readStored(source, firstLength, first_) && readable;
    char passedOver[kLanguageEntrySize];
    bool offering = true;
    for (int i = 0; i < furtherCount && readable; ++i) {
        char* entry = offering ? entries_[offeredCount_] : passedOver;
        readable = readStoredEntry(source, entry);
        if (!offering) continue;
        if (readable && entry[0] != '\0')
            ++offeredCount_;
        else
            offering = false;
    }
}

}  // namespace vexa
