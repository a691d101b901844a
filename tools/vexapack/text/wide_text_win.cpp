/*
 * Converts between UTF-16 and UTF-8 with one Windows call each way, into a buffer sized for the
 * longest result and then cut to what was written. A failed call gives an empty text.
 */
#ifdef _WIN32

#include "text/wide_text.h"

#include <windows.h>

#include <climits>

namespace vexapack {

std::string utf8FromWide(const std::wstring& text) {
    // The bound keeps four bytes per unit within the int that the call takes.
    if (text.empty() || text.size() > INT_MAX / 4) return "";
    const int count = static_cast<int>(text.size());
    std::string result(static_cast<size_t>(count) * 4, '\0');
    int written = WideCharToMultiByte(CP_UTF8, 0, text.data(), count, result.data(),
                                      static_cast<int>(result.size()), nullptr, nullptr);
    result.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return result;
}

std::wstring wideFromUtf8(const std::string& text) {
    if (text.empty() || text.size() > INT_MAX) return L"";
    const int count = static_cast<int>(text.size());
    // No UTF-8 byte yields more than one UTF-16 unit.
    std::wstring result(static_cast<size_t>(count), L'\0');
    int written = MultiByteToWideChar(CP_UTF8, 0, text.data(), count, result.data(), static_cast<int>(result.size()));
    result.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return result;
}

}  // namespace vexapack

#endif
