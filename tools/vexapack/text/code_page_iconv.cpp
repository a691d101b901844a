// The Linux encoder of code_page.h: glibc's iconv, which names the Windows
// code pages CP1252, CP932, ...

#ifndef _WIN32

#include <iconv.h>

#include <cerrno>

#include "text/code_page.h"

namespace vexapack {

namespace {

class Converter {
public:
    explicit Converter(int codePage)
        : handle_(iconv_open(("CP" + std::to_string(codePage)).c_str(), "UTF-32LE")) {}
    ~Converter() {
        if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool usable() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

}  // namespace

bool encodeCharacter(char32_t character, int codePage, std::string& out) {
    Converter converter(codePage);
    if (!converter.usable()) return false;
    char input[4];
    for (int i = 0; i < 4; ++i) input[i] = static_cast<char>(character >> (8 * i));
    char output[16];
    char* in = input;
    char* to = output;
    size_t inLeft = sizeof input, outLeft = sizeof output;
    if (iconv(converter.get(), &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    // Code pages with combining marks (1255, 1258) hold a character back
    // until they see what follows; the end of the input hands it over.
    if (iconv(converter.get(), nullptr, nullptr, &to, &outLeft) == static_cast<size_t>(-1)) return false;
    out.assign(output, static_cast<size_t>(to - output));
    return true;
}

}  // namespace vexapack

#endif
