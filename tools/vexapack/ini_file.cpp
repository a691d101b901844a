/*
 * Reads one section of an INI text into a map from lower-case keys to values and keeps the keys in
 * the order and spelling of their first appearance. read loads a file and passes its text to
 * parse; value and text then look keys up without regard to case.
 */
#include "ini_file.h"

#include <fstream>
#include <sstream>

#include "pack_error.h"

namespace vexapack {

namespace {

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Strips one matching pair only; a lone quote or an unequal pair stays.
std::string withoutQuotes(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

// Only ASCII letters change, so the other bytes of UTF-8 text stay intact whatever the locale.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

IniSection IniSection::parse(const std::string& text, const std::string& section) {
    IniSection result;
    const std::string wanted = lowerCase(section);
    // A UTF-8 byte order mark would otherwise hide the bracket of a section on the first line.
    std::istringstream lines(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        std::string content = trimmed(line);
        if (content.empty() || content[0] == ';') continue;
        if (content[0] == '[') {
            size_t close = content.find(']');
            // A section that appears again later adds its keys to the same result.
            inside = close != std::string::npos && lowerCase(trimmed(content.substr(1, close - 1))) == wanted;
            result.found_ = result.found_ || inside;
            continue;
        }
        if (!inside) continue;
        size_t equals = content.find('=');
        if (equals == std::string::npos) continue;
        std::string key = trimmed(content.substr(0, equals));
        if (key.empty()) continue;
        // emplace does not overwrite, so the first of two equal keys wins. Trimming comes before
        // unquoting, which keeps spaces inside the quotes.
        if (result.values_.emplace(lowerCase(key), withoutQuotes(trimmed(content.substr(equals + 1)))).second)
            result.keys_.push_back(key);
    }
    return result;
}

IniSection IniSection::read(const std::filesystem::path& file, const std::string& section) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw PackError(file.string() + ": cannot read the file");
    std::ostringstream text;
    text << stream.rdbuf();
    return parse(text.str(), section);
}

std::optional<std::string> IniSection::value(const std::string& key) const {
    auto found = values_.find(lowerCase(key));
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::string IniSection::text(const std::string& key, const std::string& fallback) const {
    // The fallback stands in for a missing key only; a line "Key=" gives an empty text.
    return value(key).value_or(fallback);
}

}  // namespace vexapack
