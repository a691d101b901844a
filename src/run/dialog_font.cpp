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

int dialogFontHeight(uint8_t charSize, int pixelsPerInch) {
    int64_t product = static_cast<int64_t>(charSize & ~kAlwaysAskLanguageBit) * pixelsPerInch;
    // MulDiv rounds halves away from zero.
    int64_t rounded = product >= 0 ? (product + 36) / 72 : (product - 36) / 72;
    return static_cast<int>(-rounded);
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
