#pragma once
// Reading one section of an INI file the way the Windows profile calls do:
// section and key names compare without case, the first of duplicate keys
// wins, blanks around keys and values are dropped, a value wholly inside
// double or single quotes loses them, and lines starting with ';' are notes.
// Bytes are kept as they stand (ANSI text).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexapack {

class IniSection {
public:
    // Throws PackError when the file cannot be read.
    static IniSection read(const std::filesystem::path& file, const std::string& section);
    static IniSection parse(const std::string& text, const std::string& section);

    bool found() const { return found_; }
    std::optional<std::string> value(const std::string& key) const;
    std::string text(const std::string& key, const std::string& fallback = "") const;
    // The keys in file order, as written.
    const std::vector<std::string>& keys() const { return keys_; }

private:
    bool found_ = false;
    std::map<std::string, std::string> values_;   // by lower-case key
    std::vector<std::string> keys_;
};

std::string lowerCase(std::string text);

}  // namespace vexapack
