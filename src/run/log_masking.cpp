#include "run/log_masking.h"

#include "base/fixed_text.h"

namespace vexa {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

const char* nameStart(const char* text, const char* equals) {
    const char* start = equals;
    while (start > text && isNameChar(start[-1])) --start;
    return start;
}

// The property name that ends just before "=" at equals holds PASSWORD.
bool namesPassword(const char* text, const char* equals) {
    const char* start = nameStart(text, equals);
    static const char kWord[] = "PASSWORD";
    const size_t word = sizeof kWord - 1;
    for (const char* p = start; p + word <= equals; ++p) {
        size_t i = 0;
        while (i < word && Upper(p[i]) == kWord[i]) ++i;
        if (i == word) return true;
    }
    return false;
}

bool endsBareValue(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The '@' that ends the credentials of the URL whose host part starts at
// host, or null: the last '@' before the '/' that ends the host part.
const char* credentialsEnd(const char* host) {
    const char* at = nullptr;
    for (const char* q = host; *q != '\0' && *q != '/'; ++q)
        if (*q == '@') at = q;
    return at;
}

// A quote that opened before the name in the same word: the whole argument
// is quoted, as Windows' argument builders write one with a blank
// ("PASSWORD=Open Sesame"), and the value runs to that quote's close.
bool quotedBeforeName(const char* text, const char* equals) {
    bool quoted = false;
    for (const char* p = nameStart(text, equals); p > text && !endsBareValue(p[-1]); --p)
        if (p[-1] == '"') quoted = !quoted;
    return quoted;
}

// Past a property value as msiexec reads it: a quote opens or closes a quoted
// part, "" inside one is a quote, and a blank outside quotes ends the value.
const char* pastPropertyValue(const char* p, bool quoted) {
    for (; *p != '\0'; ++p) {
        if (*p == '"') {
            if (quoted && p[1] == '"')
                ++p;
            else
                quoted = !quoted;
        } else if (!quoted && endsBareValue(*p)) {
            break;
        }
    }
    return p;
}

}  // namespace

void maskLogText(const char* text, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    size_t n = 0;
    const char* p = text;
    while (*p != '\0' && n + 1 < capacity) {
        const char* mask = nullptr;     // written in place of what p starts
        const char* after = nullptr;    // where the text goes on behind it
        if (p[0] == ':' && p[1] == '/' && p[2] == '/') {
            after = credentialsEnd(p + 3);   // the "@" and the host follow as they are
            mask = "://***";
        } else if (*p == '=' && namesPassword(text, p)) {
            const bool quotedArgument = quotedBeforeName(text, p);
            mask = quotedArgument ? "=***\"" : p[1] == '"' ? "=\"***\"" : "=***";
            after = pastPropertyValue(p + 1, quotedArgument);
        }
        if (after) {
            n += copyText(buffer + n, capacity - n, mask);
            p = after;
            continue;
        }
        char c = *p++;
        buffer[n++] = c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    }
    buffer[n] = '\0';
}

}  // namespace vexa
