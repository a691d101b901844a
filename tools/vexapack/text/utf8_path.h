#pragma once
// Paths to and from the UTF-8 text that vexapack holds (INI values,
// arguments, messages). On Windows a std::string path would be read in the
// ANSI code page, so a folder named "Müller" would not be found; char8_t
// text is converted to UTF-16 instead.

#include <filesystem>
#include <string>

namespace vexapack {

inline std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace vexapack
