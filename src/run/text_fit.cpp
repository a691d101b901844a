#include "run/text_fit.h"

namespace vexa {

TextGrowth planTextGrowth(int32_t staticHeight, int32_t neededHeight, int32_t spare) {
    TextGrowth growth;
    const int32_t lacking = neededHeight - staticHeight;
    if (lacking <= 0) return growth;
    const int32_t room = spare > 0 ? spare : 0;
    growth.pixels = lacking < room ? lacking : room;
    growth.cut = lacking > room;
    return growth;
}

void fitControlText(UserInterface& ui, RunLog& log, WindowHandle window, int control) {
    TextMeasure measure;
    if (!window || !ui.measureControlText(window, control, measure)) return;
    const TextGrowth growth = planTextGrowth(measure.height, measure.neededHeight, measure.spare);
    if (growth.pixels > 0) ui.growControl(window, control, growth.pixels);
    if (!growth.cut) return;
    ui.cutControlText(window, control);
    logLine(log, "Dialog text %d: needs %d pixels, %d fit on the screen: cut", control,
            static_cast<int>(measure.neededHeight), static_cast<int>(measure.height + growth.pixels));
}

}  // namespace vexa
