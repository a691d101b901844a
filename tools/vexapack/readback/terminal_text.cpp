#include "readback/terminal_text.h"

#include <cstdio>

#include "text/stored_text.h"
#include "text/unicode.h"

namespace vexapack {

std::string terminalText(const std::string& text, bool utf8) {
    // Decided once for the whole text: a single malformed sequence anywhere makes all bytes from
    // 0x80 on come out as octal.
    const bool keepHighBytes = utf8 && isUtf8(text);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // The C1 controls (U+0080..U+009F: CSI is one) are escaped as their bytes.
        const bool c1 = keepHighBytes && byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) < 0xA0;
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\a': out += "\\a"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\v': out += "\\v"; continue;
            default: break;
        }
        // Control characters without a short form above end up here, such as ESC (0x1B) as \033.
        if (c1 || byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !keepHighBytes)) {
            char escape[9];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            out += escape;
            if (c1) {
                // Advancing i consumes the second byte, which the loop would otherwise handle
                // again: CSI, stored as C2 9B, becomes \302\233.
                std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(text[++i]));
                out += escape;
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string storedTextForTerminal(StoredTextDecoder& decoder, const std::string& stored) {
    std::string text;
    return decoder.decode(stored, text) ? terminalText(text, true) : terminalText(stored, false);
}

}  // namespace vexapack
