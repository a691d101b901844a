#pragma once
// Bounded single-byte ANSI text. Every text of the launcher lives in a buffer of
// fixed capacity (the capacity counts the NUL); every copy and append is cut at
// that capacity, never written past it.

#include <cstddef>
#include <cstring>

#include "base/one_copy.h"

namespace vexa {

// Copies at most capacity-1 bytes of source and always terminates destination.
VEXA_ONE_COPY inline size_t copyText(char* destination, size_t capacity, const char* source) {
    if (capacity == 0) return 0;
    size_t length = 0;
    if (source)
        while (length + 1 < capacity && source[length] != '\0') {
            destination[length] = source[length];
            ++length;
        }
    destination[length] = '\0';
    return length;
}

// Appends as much of source as fits; returns the new length.
VEXA_ONE_COPY inline size_t appendText(char* destination, size_t capacity, const char* source) {
    if (capacity == 0) return 0;
    size_t used = strnlen(destination, capacity - 1);
    return used + copyText(destination + used, capacity - used, source);
}

inline size_t textLength(const char* text, size_t capacity) { return strnlen(text, capacity); }

template <size_t Capacity>
struct FixedText {
    static_assert(Capacity > 0);
    char data[Capacity] = {};

    static constexpr size_t capacity() { return Capacity; }
    const char* c_str() const { return data; }
    char* buffer() { return data; }
    size_t size() const { return strnlen(data, Capacity - 1); }
    bool empty() const { return data[0] == '\0'; }
    void clear() { data[0] = '\0'; }
    void set(const char* text) { copyText(data, Capacity, text); }
    void append(const char* text) { appendText(data, Capacity, text); }
    void appendChar(char c) {
        size_t n = size();
        if (n + 1 < Capacity) { data[n] = c; data[n + 1] = '\0'; }
    }
    // Keeps the first `length` bytes (no effect when the text is shorter).
    void truncate(size_t length) { if (length < Capacity) data[length] = '\0'; }
    bool equals(const char* other) const { return std::strcmp(data, other ? other : "") == 0; }
};

}  // namespace vexa
