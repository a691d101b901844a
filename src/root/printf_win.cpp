// The launcher's snprintf calls end here instead of in mingw's C99
// formatter, which alone would add 18 KiB to a stub that must stay small.
// msvcrt's formatter knows every format the launcher uses (%d, %u, %lu, %s,
// %X with widths). The text is always terminated; on truncation the result
// is size (no caller of ours uses the count).

#include <cstdarg>
#include <cstdio>

extern "C" int __cdecl __mingw_vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
    if (size == 0) return 0;
    int written = _vsnprintf(buffer, size, format, arguments);
    if (written < 0 || static_cast<size_t>(written) >= size) {
        buffer[size - 1] = '\0';
        return static_cast<int>(size);
    }
    return written;
}
