#include "run/log_masking.h"

#include <cstring>

namespace vexa {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The property name that ends just before "=" at equals holds PASSWORD.
bool NamesPassword(const char* text, const char* equals) {
    const char* start = equals;
    while (start > text && IsNameChar(start[-1])) --start;
    static const char kWord[] = "PASSWORD";
    const size_t word = sizeof kWord - 1;
    for (const char* p = start; p + word <= equals; ++p) {
        size_t i = 0;
        while (i < word && Upper(p[i]) == kWord[i]) ++i;
        if (i == word) return true;
    }
    return false;
}

bool EndsBareValue(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The '@' that ends the credentials of the URL whose host part starts at
// host, or null: the last '@' before the '/' that ends the host part.
const char* CredentialsEnd(const char* host) {
    const char* at = nullptr;
    for (const char* q = host; *q != '\0' && *q != '/'; ++q)
        if (*q == '@') at = q;
    return at;
}

// Past a property value as msiexec reads it: a quote opens or closes a quoted
// part, "" inside one is a quote, and a blank outside quotes ends the value.
const char* PastPropertyValue(const char* p) {
    bool quoted = false;
    for (; *p != '\0'; ++p) {
        if (*p == '"') {
            if (quoted && p[1] == '"')
                ++p;
            else
                quoted = !quoted;
        } else if (!quoted && EndsBareValue(*p)) {
            break;
        }
    }
    return p;
}

}  // namespace

void MaskLogText(const char* text, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < capacity) buffer[n++] = c;
    };
    auto putText = [&](const char* more) {
        while (*more) put(*more++);
    };
    const char* p = text;
    while (*p) {
        if (p[0] == ':' && p[1] == '/' && p[2] == '/') {
            putText("://");
            p += 3;
            if (const char* at = CredentialsEnd(p)) {
                putText("***");
                p = at;   // the "@" and the host follow as they are
            }
            continue;
        }
        if (*p == '=' && NamesPassword(text, p)) {
            put(*p++);
            putText(*p == '"' ? "\"***\"" : "***");
            p = PastPropertyValue(p);
            continue;
        }
        char c = *p++;
        put(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
    }
    buffer[n] = '\0';
}

}  // namespace vexa
