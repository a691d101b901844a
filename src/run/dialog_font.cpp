// The one font of the launcher's dialogs, made from the configured face, size
// and character set by whichever dialog opens first.

#include "format/payload_layout.h"
#include "run/progress_window.h"

namespace vexa {

int DialogFontHeight(uint8_t charSize, int pixelsPerInch) {
    int64_t product = static_cast<int64_t>(charSize & ~kAlwaysAskLanguageBit) * pixelsPerInch;
    // MulDiv rounds halves away from zero.
    int64_t rounded = product >= 0 ? (product + 36) / 72 : (product - 36) / 72;
    return static_cast<int>(-rounded);
}

void ApplyDialogFont(LaunchState& state, WindowHandle dialog) {
    Os& os = *state.os;
    if (!state.dialogFont) {
        Settings& settings = *state.settings;
        int height = DialogFontHeight(settings.charSize(), os.displayPixelsPerInch(dialog));
        // A null font leaves the controls in the system font; the next dialog tries again.
        state.dialogFont = os.createDialogFont(height, settings.charSet(), settings.charFont());
    }
    // The dialog keeps its template font, so its size and layout follow the
    // template and only its controls change face.
    os.setFontOfChildren(dialog, state.dialogFont);
}

}  // namespace vexa
