// Removing an installed other version of the product through Windows
// Installer before the package is placed.

#include "handoff/previous_version.h"

#include <cstring>

#include "base/fixed_text.h"
#include "run/messages.h"
#include "run/progress_window.h"
#include "run/run_log.h"
#include "run/stream_extraction.h"

namespace vexa {

namespace {

bool UserAgreesToRemoval(LaunchState& state, const char* installedVersion) {
    char format[256];
    MessageText(state, MessageId::ExistError, format, sizeof format);
    char name[256];
    state.settings->text(SettingText::FullProductName, name, sizeof name);
    const char* values[] = {name, installedVersion, name, state.settings->productVersion(), name};
    FixedText<1536> question;
    FillTextPlaces(format, values, 5, question.buffer(), question.capacity());
    // Unattended, the run removes it as a user answering Yes would, unless
    // the author asked to keep an installed version.
    int unattendedAnswer = state.settings->unattendedKeepExisting() ? kAnswerNo : kAnswerYes;
    return AskUser(state, question.c_str(), state.ProductName(), kBoxYesNo | kBoxDefaultSecond, unattendedAnswer) ==
           kAnswerYes;
}

__attribute__((noinline)) Next EndWithoutRemoval(LaunchState& state) {
    FreeCrcTable(state);
    CloseProgressUi(state);
    state.exitCode = kExitFailed;
    return Next::Stop;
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

Next RemovePreviousVersion(LaunchState& state) {
    Settings& settings = *state.settings;
    if (settings.productCode()[0] == '\0' || settings.productVersion()[0] == '\0' || !settings.removePrevious())
        return Next::Continue;
    Os& os = *state.os;
    const char* productCode = settings.productCode();
    char installed[256];
    // Without MSI.DLL nothing reads as installed.
    while (os.installedProductVersion(productCode, installed, sizeof installed) && installed[0] &&
           std::strcmp(settings.productVersion(), installed) != 0) {
        if (!UserAgreesToRemoval(state, installed)) {
            if (!state.unattended()) state.cancelled = 1;
            state.endCause = "the installed version was kept";
            return EndWithoutRemoval(state);
        }
        // Without the removal entry the question comes back, and nothing is removed.
        ProductRemoval removal = os.removeProduct(productCode);
        LogLine(state, "Removal of version %s: %s", installed,
                removal == ProductRemoval::Removed ? "removed"
                : removal == ProductRemoval::Failed ? "failed" : "not available");
        if (removal != ProductRemoval::Unavailable) os.sleepMilliseconds(500);
        // Nobody would answer the question again: an unattended run ends instead.
        if (removal != ProductRemoval::Removed && state.unattended()) {
            state.endCause = "the installed version could not be removed";
            return EndWithoutRemoval(state);
        }
    }
    return Next::Continue;
}

}  // namespace vexa
