#pragma once
// UTF-16 (the Windows wide text) to and from UTF-8; Windows build only.

#include <string>

namespace vexapack {

std::string utf8FromWide(const std::wstring& text);
std::wstring wideFromUtf8(const std::string& text);

}  // namespace vexapack
