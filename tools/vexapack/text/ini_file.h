#pragma once
// Reading one section of an INI file the way the Windows profile calls do:
// section and key names compare without case, the first of duplicate keys
// wins, blanks around keys and values are dropped, a value wholly inside
// double or single quotes loses them, and lines starting with ';' are notes.
//
// Files are UTF-8 (with or without a byte order mark) or UTF-16 with one, as
// editors write them; the reader hands out UTF-8 text. A file without a mark
// that is no valid UTF-8 is an older 8-bit file: its bytes are kept as they
// stand. Each key remembers its line, so messages can point at it, and what
// the reader notices on the way (a duplicate key, a '#' line, a comment after
// a value) is kept as notes for the caller to warn about.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexapack {

enum class IniEncoding { Utf8, Utf8WithMark, Utf16LittleEndian, Utf16BigEndian, EightBit };

// Something the reader noticed on a line of the section; not an error.
struct IniNote {
    int line = 0;
    std::string text;
};

class IniSection {
public:
    // fileName names the file in messages ("setup.ini:12: ..."); read() uses
    // the path as given. Throws PackError when the file cannot be read or
    // decoded.
    static IniSection read(const std::filesystem::path& file, const std::string& section);
    static IniSection parse(const std::string& bytes, const std::string& section,
                            const std::string& fileName = "setup.ini");

    bool found() const { return found_; }
    std::optional<std::string> value(const std::string& key) const;
    std::string text(const std::string& key, const std::string& fallback = "") const;
    // The keys in file order, as written, each once.
    const std::vector<std::string>& keys() const { return keys_; }
    // The line of the key's value (the first one); 0 when the key is absent.
    int line(const std::string& key) const;
    // "setup.ini:12" for a key of the file, else "setup.ini".
    std::string where(const std::string& key) const;
    std::string whereLine(int line) const;
    const std::string& fileName() const { return fileName_; }
    const std::vector<IniNote>& notes() const { return notes_; }
    IniEncoding encoding() const { return encoding_; }

private:
    struct Entry {
        std::string value;
        int line = 0;
    };
    void addLine(const std::string& line, int number, bool& inside, const std::string& wanted);

    bool found_ = false;
    std::map<std::string, Entry> values_;   // by lower-case key
    std::vector<std::string> keys_;
    std::vector<IniNote> notes_;
    std::string fileName_;
    IniEncoding encoding_ = IniEncoding::Utf8;
};

std::string lowerCase(std::string text);

// The text as UTF-8 and what it was; throws PackError naming fileName (and
// the line) when a UTF-16 file is broken or an unmarked file holds NUL bytes.
std::string decodeIniText(const std::string& bytes, const std::string& fileName, IniEncoding& encoding);

}  // namespace vexapack
