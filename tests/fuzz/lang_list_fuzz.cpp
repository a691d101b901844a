// The payload's language list and its entries: any bytes, any lengths in the
// LengthTable. Every text stays inside its buffer, the reader never offers
// more entries than the count allows, and it always ends.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "format/byte_source.h"
#include "settings/stored_language_list.h"
#include "ui/language_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    static auto list = std::make_unique<vexa::StoredLanguageList>();
    const int32_t userLanguage = data[3] | data[4] << 8;
    vexa::MemoryByteSource source(data + 5, size - 5);
    list->read(source, data[0], data[1], data[2]);

    char text[vexa::kLanguageEntrySize];
    if (strnlen(list->prompt(), sizeof text) == sizeof text) __builtin_trap();
    int entries = 0;
    for (const char* entry = list->first(); entry; entry = list->further(entries)) {
        if (strnlen(entry, sizeof text) == sizeof text) __builtin_trap();
        std::strcpy(text, entry);
        vexa::takeLanguageEntry(text, userLanguage);
        ++entries;
    }
    if (entries > data[2] + 1 || list->offeredCount() > data[2]) __builtin_trap();
    return 0;
}
