#include "text/stored_text.h"

#include "text/code_page.h"
#include "text/unicode.h"

namespace vexapack {

void StoredTextDecoder::buildTable() {
    // Set before the early return, so that code page 0 is not tried again.
    built_ = true;
    if (codePage_ == 0) return;   // a CharSet without a code page stores ASCII only
    std::string bytes;
    for (char32_t code = 0x80; code <= 0xFFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        // emplace keeps the lowest code when several give the same bytes.
        if (encodeCharacter(code, codePage_, bytes) && !bytes.empty()) characters_.emplace(bytes, code);
    }
}

bool StoredTextDecoder::decode(const std::string& stored, std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < stored.size();) {
        const auto byte = static_cast<unsigned char>(stored[i]);
        if (byte < 0x80) {
            out += stored[i++];
            continue;
        }
        if (!built_) buildTable();
        bool found = false;
        // In code page 932 the byte 82 alone finds nothing, then 82 A0 finds U+3042.
        for (size_t length = 1; length <= 2 && i + length <= stored.size() && !found; ++length) {
            auto character = characters_.find(stored.substr(i, length));
            if (character == characters_.end()) continue;
            appendUtf8(out, character->second);
            i += length;
            found = true;
        }
        if (!found) return false;
    }
    utf8 = out;
    return true;
}

}  // namespace vexapack
