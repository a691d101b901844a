#include "text/ini_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "pack_error.h"
#include "text/unicode.h"
#include "text/utf8_path.h"

namespace vexapack {

namespace {

// Far above any value a setup holds, and low enough that nothing read from
// a line (a key looked up, a suggestion for a mistyped one) grows with a
// hostile file's size.
constexpr size_t kLongestLine = 65536;

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Takes off one matching pair only. The size test keeps a lone quote from being its own partner.
// Callers trim first, so blanks inside the quotes survive: " a " in quotes keeps both of its
// blanks.
std::string withoutQuotes(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

namespace {

std::string fromUtf16(const std::string& bytes, bool bigEndian, const std::string& fileName) {
    if (bytes.size() % 2 != 0) throw IniError(fileName + ": UTF-16 text of an odd number of bytes");
    auto unit = [&](size_t at) {
        const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char16_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    std::string out;
    int line = 1;
    for (size_t at = 2; at < bytes.size(); at += 2) {
        char32_t code = 0;
        const size_t units = decodeUtf16(unit(at), at + 3 < bytes.size() ? unit(at + 2) : u'\0', code);
        if (units == 0) throw IniError(fileName + ":" + std::to_string(line) + ": a broken UTF-16 surrogate pair");
        at += 2 * (units - 1);
        if (code == '\n') ++line;
        appendUtf8(out, code);
    }
    return out;
}

}  // namespace

// Folds ASCII letters only, so the bytes of multi-byte characters stay intact and the locale has
// no say; "Ä" and "ä" remain different keys.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The marks are tested before the NUL search because ASCII text in UTF-16 is full of NUL bytes. An
// empty or pure ASCII file counts as Utf8.
std::string decodeIniText(const std::string& bytes, const std::string& fileName, IniEncoding& encoding) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        encoding = IniEncoding::Utf16LittleEndian;
        return fromUtf16(bytes, false, fileName);
    }
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
        encoding = IniEncoding::Utf16BigEndian;
        return fromUtf16(bytes, true, fileName);
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        encoding = IniEncoding::Utf8WithMark;
        return bytes.substr(3);
    }
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos) {
        const auto line = 1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
        throw IniError(fileName + ":" + std::to_string(line) +
                        ": a NUL byte; is this UTF-16 without a byte order mark? Save the file as UTF-8 or as "
                        "UTF-16 with a byte order mark");
    }
    encoding = isUtf8(bytes) ? IniEncoding::Utf8 : IniEncoding::EightBit;
    return bytes;
}

void IniSection::addLine(const std::string& line, int number, bool& inside, const std::string& wanted) {
    const std::string content = trimmed(line);
    if (content.empty() || content[0] == ';') return;
    if (content[0] == '[') {
        size_t close = content.find(']');
        // For "[Setup]" close is 6, so five characters are taken; text after the bracket is
        // ignored. A header without ']' ends the current section. A section that appears again is
        // read on, with found_ staying set.
        inside = close != std::string::npos && lowerCase(trimmed(content.substr(1, close - 1))) == wanted;
        found_ = found_ || inside;
        return;
    }
    if (!inside) return;
    const size_t equals = content.find('=');
    if (content[0] == '#') {
        // The profile calls know no '#' comments: "#Key=value" is a key of
        // that name (ours never begins with '#'), any other '#' line is skipped.
        notes_.push_back({number, equals == std::string::npos
                                      ? "'#' starts no comment in an INI file; the line has no '=' and is skipped "
                                        "(comments start with ';')"
                                      : "'#' starts no comment in an INI file; the line is read as key \"" +
                                            trimmed(content.substr(0, equals)) +
                                            "\", which is no key of vexapack (comments start with ';')"});
        return;
    }
    if (equals == std::string::npos) {
        notes_.push_back({number, "no '=' in this line; it is skipped"});
        return;
    }
    const std::string key = trimmed(content.substr(0, equals));
    if (key.empty()) {
        notes_.push_back({number, "no key before '='; the line is skipped"});
        return;
    }
    // Only the first '=' splits the line: "Path=a=b" has the value "a=b".
    const std::string value = withoutQuotes(trimmed(content.substr(equals + 1)));
    // emplace leaves an existing entry alone and returns it, which gives the note the line of the
    // first value. Keys are listed only after this test, so none is listed twice.
    auto [place, added] = values_.emplace(lowerCase(key), Entry{value, number});
    if (!added) {
        notes_.push_back({number, key + ": given again (first on line " + std::to_string(place->second.line) +
                                      "); the first value is used, this one is ignored"});
        return;
    }
    keys_.push_back(key);
    // Starts at 1 because it looks back one character, so a value that begins with ';' gets no
    // note. "1 ; on" is stored whole and noted once, from the ';' on.
    for (size_t i = 1; i < value.size(); ++i)
        if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
            notes_.push_back({number, key + ": the value holds \"" + value.substr(i) +
                                          "\"; a comment after a value is part of the value (put comments on "
                                          "lines of their own, starting with ';')"});
            break;
        }
}

IniSection IniSection::parse(const std::string& bytes, const std::string& section, const std::string& fileName) {
    IniSection result;
    result.fileName_ = fileName;
    std::istringstream lines(decodeIniText(bytes, fileName, result.encoding_));
    const std::string wanted = lowerCase(section);
    std::string line;
    bool inside = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A '\r' left by getline is not counted, so the limit is the same for both line endings.
        // It applies to lines of other sections too, and counts bytes after decoding.
        const size_t length = line.size() - (!line.empty() && line.back() == '\r');
        if (length > kLongestLine)
            throw IniError(result.whereLine(number) + ": a line of " + std::to_string(length) +
                           " bytes; a line holds at most " + std::to_string(kLongestLine));
        result.addLine(line, number, inside, wanted);
    }
    return result;
}

IniSection IniSection::read(const std::filesystem::path& file, const std::string& section) {
    // Binary mode, since newline translation on Windows would damage UTF-16 text.
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw PackError(utf8Of(file) + ": cannot read the file");
    std::ostringstream text;
    text << stream.rdbuf();
    return parse(text.str(), section, utf8Of(file));
}

std::optional<std::string> IniSection::value(const std::string& key) const {
    auto found = values_.find(lowerCase(key));
    if (found == values_.end()) return std::nullopt;
    return found->second.value;
}

// The fallback stands in for an absent key only; "Key=" gives the empty text.
std::string IniSection::text(const std::string& key, const std::string& fallback) const {
    return value(key).value_or(fallback);
}

// Lines count from 1, so 0 is free to mean absent; where() relies on this to leave the number out.
int IniSection::line(const std::string& key) const {
    auto found = values_.find(lowerCase(key));
    return found == values_.end() ? 0 : found->second.line;
}

std::string IniSection::whereLine(int line) const {
    return line > 0 ? fileName_ + ":" + std::to_string(line) : fileName_;
}

std::string IniSection::where(const std::string& key) const { return whereLine(line(key)); }

}  // namespace vexapack
