// The Windows encoder of code_page.h: WideCharToMultiByte without best fit
// ("ü" never becomes "u"), and the used-default flag for a character the code
// page lacks.

#ifdef _WIN32

#include <windows.h>

#include "text/code_page.h"

namespace vexapack {

bool encodeCharacter(char32_t character, int codePage, std::string& out) {
    WCHAR wide[2];
    int count = 1;
    if (character >= 0x10000) {
        wide[0] = static_cast<WCHAR>(0xD800 + ((character - 0x10000) >> 10));
        wide[1] = static_cast<WCHAR>(0xDC00 + ((character - 0x10000) & 0x3FF));
        count = 2;
    } else {
        wide[0] = static_cast<WCHAR>(character);
    }
    char output[16];
    BOOL usedDefault = FALSE;
    int written = WideCharToMultiByte(static_cast<UINT>(codePage), WC_NO_BEST_FIT_CHARS, wide, count, output,
                                      sizeof output, nullptr, &usedDefault);
    if (written <= 0 || usedDefault) return false;
    out.assign(output, static_cast<size_t>(written));
    return true;
}

}  // namespace vexapack

#endif
