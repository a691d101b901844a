// Removing an installed other version of the product through Windows
// Installer before the package is placed.

#include "handoff/previous_version.h"

#include <cstring>

#include "base/fixed_text.h"
#include "run/messages.h"
#include "run/progress_window.h"
#include "run/stream_extraction.h"

namespace vexa {

namespace {

bool UserAgreesToRemoval(HandoffPhase& phase, const char* installedVersion) {
    char format[256];
    MessageText(*phase.run.settings, phase.ui, MessageId::ExistError, format, sizeof format);
    char name[256];
    phase.run.settings->text(SettingText::FullProductName, name, sizeof name);
    const char* values[] = {name, installedVersion, name, phase.run.settings->productVersion(), name};
    FixedText<1536> question;
    FillTextPlaces(format, values, 5, question.buffer(), question.capacity());
    int answer = phase.ui.messageBox(question.c_str(), phase.run.ProductName(), kBoxYesNo | kBoxDefaultSecond);
    return answer == kAnswerYes;
}

}  // namespace

void FillTextPlaces(const char* format, const char* const* values, int count, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    buffer[0] = '\0';
    int used = 0;
    char pending[2] = {0, 0};
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < count) {
            appendText(buffer, capacity, values[used++]);
            ++p;
            continue;
        }
        pending[0] = *p;
        appendText(buffer, capacity, pending);
    }
}

Next RemovePreviousVersion(HandoffPhase& phase) {
    Settings& settings = *phase.run.settings;
    if (settings.productCode()[0] == '\0' || settings.productVersion()[0] == '\0' || !settings.removePrevious())
        return Next::Continue;
    const char* productCode = settings.productCode();
    char installed[256];
    // Without MSI.DLL nothing reads as installed.
    while (phase.installer.installedProductVersion(productCode, installed, sizeof installed) && installed[0] &&
           std::strcmp(settings.productVersion(), installed) != 0) {
        if (!UserAgreesToRemoval(phase, installed)) {
            FreeCrcTable(phase.streams);
            CloseProgressUi(phase.progress);
            phase.run.exitCode = kExitFailed;
            return Next::Stop;
        }
        // Without the removal entry the question comes back, and nothing is removed.
        if (phase.installer.removeProduct(productCode) != ProductRemoval::Unavailable) phase.processes.sleepMilliseconds(500);
    }
    return Next::Continue;
}

}  // namespace vexa
