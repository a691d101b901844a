// The one font of the launcher's dialogs, made from the configured face, size
// and character set by whichever dialog opens first.

#include <cstring>

#include "format/payload_layout.h"
#include "format/setting_keys.h"
#include "run/progress_window.h"

namespace vexa {

bool usesMessageFont(const char* faceName, uint8_t charSet) {
    return charSet == 0 && std::strcmp(faceName, keyOf(Setting::CharFont).textDefault) == 0;
}

// In 32 bits, without the 64-bit division of libgcc, and exact for every
// pixelsPerInch: with pixelsPerInch = 72 * perPoint + rest (rest of its
// sign), points * pixelsPerInch / 72 is points * perPoint plus the rounded
// points * rest / 72, whose product stays below 128 * 72. points * perPoint
// overflows only where the height itself is beyond an int, and is then
// taken modulo 2^32 (unsigned), as the conversion of the 64-bit one was.
int dialogFontHeight(uint8_t charSize, int pixelsPerInch) {
    const int points = charSize & ~kAlwaysAskLanguageBit;   // 0 to 127
    const int perPoint = pixelsPerInch / 72, rest = pixelsPerInch % 72;
    const int restProduct = points * rest;
    // MulDiv rounds halves away from zero.
    const int restRounded = (restProduct >= 0 ? restProduct + 36 : restProduct - 36) / 72;
    return static_cast<int>(0u - (static_cast<uint32_t>(points) * static_cast<uint32_t>(perPoint) +
                                  static_cast<uint32_t>(restRounded)));
}

void applyDialogFont(ProgressWindow& progress, WindowHandle dialog) {
    UserInterface& ui = progress.ui;
    if (!progress.font) {
        Settings& settings = *progress.run.settings;
        int height = dialogFontHeight(settings.charSize(), ui.displayPixelsPerInch(dialog));
        // A null font leaves the controls in the system font; the next dialog tries again.
        progress.font.reset(ui, ui.createDialogFont(height, settings.charSet(), settings.charFont(),
                                                    usesMessageFont(settings.charFont(), settings.charSet())));
    }
    // The dialog keeps its template font, so its size and layout follow the
    // template and only its controls change face.
    ui.setFontOfChildren(dialog, progress.font.get());
}

}  // namespace vexa
