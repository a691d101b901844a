// Temporary names and folders.

#include "run/file_system.h"

#include <cstring>

#include "base/fixed_text.h"

namespace vexa {

bool makeTempFileName(Files& files, char* buffer, size_t capacity) {
    if (capacity) buffer[0] = '\0';
    FixedText<256> folder;
    size_t length = files.temporaryFolder(folder.buffer(), folder.capacity());
    if (length == 0 || length >= folder.capacity()) return false;
    return files.createTempFile(folder.c_str(), "KVB", buffer, capacity);
}

namespace {

size_t characterLength(System& system, const char* text) {
    return system.isLeadByte(static_cast<uint8_t>(text[0])) && text[1] != '\0' ? 2 : 1;
}

}  // namespace

const char* findLastBackslash(System& system, const char* path) {
    const char* last = nullptr;
    for (const char* p = path; *p != '\0'; p += characterLength(system, p))
        if (*p == '\\') last = p;
    return last;
}

bool endsWithBackslash(System& system, const char* path) {
    const char* last = findLastBackslash(system, path);
    return last != nullptr && last[1] == '\0';
}

void appendToFolder(System& system, char* path, size_t capacity, const char* name) {
    if (!endsWithBackslash(system, path)) appendText(path, capacity, "\\");
    appendText(path, capacity, name);
}

void fileNameOf(System& system, const char* name, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    size_t n = 0;
    for (const char* p = name; *p && n + 2 < capacity; ++p) {
        char c = *p;
        if (system.isLeadByte(static_cast<uint8_t>(c)) && p[1] != '\0') {
            buffer[n++] = c;
            buffer[n++] = *++p;
            continue;
        }
        // A lead byte without its trail (a cut name) would take the next
        // backslash of a path as its trail.
        if (system.isLeadByte(static_cast<uint8_t>(c))) c = '_';
        if (static_cast<uint8_t>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c)) c = '_';
        buffer[n++] = c;
    }
    buffer[n] = '\0';
}

bool createFoldersOnPath(Files& files, System& system, const char* path) {
    FixedText<1024> prefix;
    if (std::strlen(path) >= prefix.capacity()) return false;   // too long to check
    prefix.set(path);
    char* text = prefix.buffer();
    // Walk character by character so that the trail byte of a double-byte
    // character is never taken for a backslash.
    // Failures to create are expected and ignored: folders that exist, drive
    // names. Each folder is checked once it exists, the link itself seen; a
    // drive name ("C:") stands for that drive's current folder, not a folder
    // of the path, and is not checked.
    for (size_t i = 0; text[i] != '\0';) {
        if (text[i] == '\\') {
            text[i] = '\0';
            if (i > 0) {
                files.createFolder(text);
                if (text[i - 1] != ':' && files.isLink(text)) return false;
            }
            text[i] = '\\';
            ++i;
        } else {
            i += characterLength(system, text + i);
        }
    }
    return true;
}

bool systemProgramPath(System& system, const char* name, char* buffer, size_t capacity) {
    char folder[260];
    const size_t length = system.systemFolder(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return false;
    copyText(buffer, capacity, folder);
    appendText(buffer, capacity, name);
    return true;
}

}  // namespace vexa
