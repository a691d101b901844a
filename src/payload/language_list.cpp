/*
 * Delivers the language texts one by one, from the payload's byte stream or from INI keys, as
 * hasPayload decides at each call. Stored texts carry no offsets, so each read depends on the one
 * before having left the shared position right behind its text. A short read sets failed_, which
 * stops readNextEntry and finish, since the position can no longer be relied on.
 */
#include "payload/language_list.h"

#include <cstdio>

#include "base/fixed_text.h"
#include "payload/side_configuration.h"

namespace vexa {

LanguageListReader::LanguageListReader(LaunchState& state) : LanguageListReader(state, state.selfFile) {}

LanguageListReader::LanguageListReader(LaunchState& state, ByteSource& source)
    : state_(state), payload_(source), remaining_(state.hasPayload ? state.config.furtherLanguageCount() : 0) {}

// Reads a stored text of length bytes (NUL included). Whatever does not fit
// the buffer is passed over, so the position always lands behind the text.
void LanguageListReader::readStored(uint32_t length, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    buffer[0] = '\0';
    // One byte stays free for the NUL. A stored length of 600 with a 520-byte buffer keeps 519
    // bytes and skips 81.
    uint32_t kept = length < capacity - 1 ? length : static_cast<uint32_t>(capacity - 1);
    bool complete = payload_.readExact(buffer, static_cast<int32_t>(kept)) &&
                    (length == kept || payload_.skip(length - kept));
    // A text that was only partly read is dropped whole, not shown cut off.
    buffer[complete ? kept : 0] = '\0';
    if (!complete) failed_ = true;
}

void LanguageListReader::readKey(const char* key, size_t limit, char* buffer, size_t capacity) {
    state_.os->readProfileText(state_.iniPath.c_str(), kSideSection, key, "", buffer,
                               capacity < limit ? capacity : limit);
}

void LanguageListReader::readPrompt(char* buffer, size_t capacity) {
    if (state_.hasPayload)
        readStored(state_.config.length(kLanguagePromptLength), buffer, capacity);
    else
        readKey("VexaInitLangPrompt", kLanguageEntrySize, buffer, capacity);
}

void LanguageListReader::readFirstEntry(char* buffer, size_t capacity) {
    if (state_.hasPayload)
        readStored(state_.config.length(kFirstLanguageLength), buffer, capacity);
    else
        readKey("VexaInitLangDefault", kLanguageEntrySize, buffer, capacity);
    // Also covers a failed read, which leaves the buffer empty; failed_ stays set, so no further
    // entries follow.
    if (capacity && buffer[0] == '\0') copyText(buffer, capacity, "English");
}

void LanguageListReader::readStoredEntry(char* buffer, size_t capacity) {
    // Counted before the read, so the loop in finish moves on with each entry.
    --remaining_;
    uint8_t stored[2];
    if (!payload_.readExact(stored, 2)) {
        failed_ = true;
        buffer[0] = '\0';
        return;
    }
    // The length is stored low byte first: bytes 08 01 give 8 + 256 = 264.
    readStored(static_cast<uint32_t>(stored[0] | stored[1] << 8), buffer, capacity);
}

bool LanguageListReader::readNextEntry(char* buffer, size_t capacity) {
    if (capacity == 0 || ended_ || failed_) return false;
    if (state_.hasPayload) {
        if (remaining_ <= 0) return false;
        readStoredEntry(buffer, capacity);
    } else {
        char key[24];
        // Eight letters, at most ten digits and the NUL make 19 bytes, so the key is never cut.
        std::snprintf(key, sizeof key, "Language%d", nextKey_++);
        readKey(key, kSideLanguageEntrySize, buffer, capacity);
    }
    if (buffer[0] == '\0') ended_ = true;
    return !ended_ && !failed_;
}

void LanguageListReader::finish() {
    // An empty entry ends the list that is shown, but the stored entries
    // behind it are still passed over so the streams are found where they are.
    char discard[kLanguageEntrySize];
    while (state_.hasPayload && remaining_ > 0 && !failed_) readStoredEntry(discard, sizeof discard);
    state_.languageListRead = true;
}

// Looks only at the configured count or at the first key and reads nothing from the payload, so
// the position needed by LanguageListReader is unchanged.
bool HasFurtherLanguages(LaunchState& state) {
    if (state.hasPayload) return state.config.furtherLanguageCount() > 0;
    char first[kSideLanguageEntrySize];
    state.os->readProfileText(state.iniPath.c_str(), kSideSection, "Language1", "", first, sizeof first);
    return first[0] != '\0';
}

}  // namespace vexa
