#pragma once
// Texts read back from a packed launcher are in the setup's code page (the
// one its CharSet implies); setup.ini and JSON hold UTF-8. The decoder is
// the encoder of code_page.h read backwards: every character of the Basic
// Multilingual Plane is encoded once, and the byte sequences found stand for
// the first character that gives them, so the text encodes back to the same
// bytes.

#include <map>
#include <string>

namespace vexapack {

class StoredTextDecoder {
public:
    explicit StoredTextDecoder(int codePage) : codePage_(codePage) {}
    // The text as UTF-8; false (and utf8 untouched) when a byte sequence
    // has no character in the code page. ASCII passes without a table.
    bool decode(const std::string& stored, std::string& utf8);

private:
    void buildTable();

    int codePage_;
    bool built_ = false;
    std::map<std::string, char32_t> characters_;   // by their bytes
};

// A decoder for each code page a setup's texts are in: the setup's, and
// its languages' for their launcher texts.
class StoredTextDecoders {
public:
    explicit StoredTextDecoders(int setupCodePage) : setupCodePage_(setupCodePage) {}
    // codePage 0: the setup's.
    StoredTextDecoder& of(int codePage) {
        const int page = codePage ? codePage : setupCodePage_;
        return decoders_.try_emplace(page, page).first->second;
    }

private:
    int setupCodePage_;
    std::map<int, StoredTextDecoder> decoders_;
};

}  // namespace vexapack
