#pragma once
// A dialog grows to fit its texts: a configured text may need more lines at
// its static's width than the template gave it (a Japanese prompt takes a
// third line), so the static grows by what it lacks, and with it the dialog,
// moving what lies below. The dialog never grows beyond the work area; a text
// that still does not fit is cut with an ellipsis, and the log says so.

#include <cstdint>

#include "os/user_interface.h"
#include "run/run_log.h"

namespace vexa {

struct TextGrowth {
    int32_t pixels = 0;   // how much the static and the dialog grow
    bool cut = false;     // the text still needs more than that
};

// staticHeight: the static's height; neededHeight: its text's at its width;
// spare: how much the dialog may grow before it leaves the work area.
TextGrowth planTextGrowth(int32_t staticHeight, int32_t neededHeight, int32_t spare);

// Measures the text of a static control of window and grows it (and the
// window) as planTextGrowth says; what is cut is logged.
void fitControlText(UserInterface& ui, RunLog& log, WindowHandle window, int control);

}  // namespace vexa
