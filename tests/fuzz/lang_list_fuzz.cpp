// The payload's language list and its entries: any bytes, any lengths in the
// LengthTable. Every text stays inside its buffer, the reader never reads
// more entries than the count allows, and it always ends.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "launcher/launch_state.h"
#include "format/byte_source.h"
#include "payload/language_list.h"
#include "ui/language_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    static auto state = std::make_unique<vexa::LaunchState>();
    *state = vexa::LaunchState{};
    state->hasPayload = true;
    state->config.lengthTable[vexa::kLanguagePromptLength] = data[0];
    state->config.lengthTable[vexa::kFirstLanguageLength] = data[1];
    state->config.lengthTable[vexa::kFurtherLanguageCount] = data[2];
    const int32_t userLanguage = data[3] | data[4] << 8;
    vexa::MemoryByteSource source(data + 5, size - 5);

    vexa::LanguageListReader reader(*state, source);
    char text[vexa::kLanguageEntrySize];
    reader.readPrompt(text, sizeof text);
    if (strnlen(text, sizeof text) == sizeof text) __builtin_trap();
    reader.readFirstEntry(text, sizeof text);
    int entries = 0;
    do {
        if (strnlen(text, sizeof text) == sizeof text) __builtin_trap();
        vexa::TakeLanguageEntry(text, userLanguage);
        ++entries;
    } while (reader.readNextEntry(text, sizeof text));
    reader.finish();
    if (entries > data[2] + 1 || !state->languageListRead) __builtin_trap();
    return 0;
}
