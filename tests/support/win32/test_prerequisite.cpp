// A stand-in prerequisite installer for the Wine tests: it does what its own
// arguments say and logs them. Each run appends "<own file name>|<arguments>"
// to C:\prereq.log. Words it acts on (any other word is logged and ignored):
//   set=ROOT\Key\Path\Value=TEXT     writes a REG_SZ value (ROOT HKLM or HKCU)
//   dword=ROOT\Key\Path\Value=NUMBER writes a REG_DWORD value
//   set64=..., dword64=...           the same in the 64-bit registry view
//   exit=CODE                        the exit code (default 0)
// A blank in a key, a value or data is written %20.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "own_arguments.h"

namespace {

// "%20" stands for a blank, which would end the word.
void DecodeBlanks(char* word) {
    char* out = word;
    for (const char* in = word; *in; ++in) {
        if (std::strncmp(in, "%20", 3) == 0) {
            *out++ = ' ';
            in += 2;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

// word: "ROOT\Key\Path\Value=DATA", cut in place.
void WriteValue(char* word, bool dword, bool view64) {
    DecodeBlanks(word);
    char* equals = std::strchr(word, '=');
    if (!equals) return;
    *equals = '\0';
    const char* data = equals + 1;
    char* value = std::strrchr(word, '\\');
    char* key = std::strchr(word, '\\');
    if (!value || key == value) return;
    *value++ = '\0';
    ++key;
    HKEY root = std::strncmp(word, "HKCU", 4) == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    HKEY opened;
    if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE | (view64 ? KEY_WOW64_64KEY : 0), nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
        return;
    if (dword) {
        DWORD number = std::strtoul(data, nullptr, 0);
        RegSetValueExA(opened, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    } else {
        RegSetValueExA(opened, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                       static_cast<DWORD>(std::strlen(data) + 1));
    }
    RegCloseKey(opened);
}

char words[4096];

}  // namespace

int main() {
    const char* arguments = OwnArguments();
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self - 1);
    const char* name = std::strrchr(self, '\\') ? std::strrchr(self, '\\') + 1 : self;
    FILE* log = std::fopen("C:\\prereq.log", "ab");
    if (log) {
        std::fprintf(log, "%s|%s\n", name, arguments);
        std::fclose(log);
    }
    unsigned long code = 0;
    std::snprintf(words, sizeof words, "%s", arguments);
    for (char* word = std::strtok(words, " "); word; word = std::strtok(nullptr, " ")) {
        if (std::strncmp(word, "exit=", 5) == 0) code = std::strtoul(word + 5, nullptr, 0);
        else if (std::strncmp(word, "set=", 4) == 0) WriteValue(word + 4, false, false);
        else if (std::strncmp(word, "dword=", 6) == 0) WriteValue(word + 6, true, false);
        else if (std::strncmp(word, "set64=", 6) == 0) WriteValue(word + 6, false, true);
        else if (std::strncmp(word, "dword64=", 8) == 0) WriteValue(word + 8, true, true);
    }
    return static_cast<int>(code);
}
