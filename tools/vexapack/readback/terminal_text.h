#pragma once
// Text for a terminal, escaped as `ls -b` escapes file names: a setup's
// stored texts may hold control characters (an escape sequence that clears
// the screen or retitles the window), which inspect must show, not obey.

#include <string>

namespace vexapack {

// Backslash, control characters and DEL as C escapes (\n, \t, \033, \\);
// with utf8 false, or where the text is no valid UTF-8, every byte from
// 0x80 on as an octal escape too.
std::string terminalText(const std::string& text, bool utf8);

class StoredTextDecoder;
// A text stored in the setup's code page: decoded and escaped, or, where
// the code page does not read it, escaped byte by byte.
std::string storedTextForTerminal(StoredTextDecoder& decoder, const std::string& stored);

}  // namespace vexapack
