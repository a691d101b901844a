#pragma once
// Letter case as the INI keys, switches and installer codes compare it:
// ASCII only, whatever the system's code page says of the other bytes.

namespace vexa {

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace vexa
