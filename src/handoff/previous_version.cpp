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

// The question says which way the removal goes, whatever the author's text says.
const char* orderSentence(int order) {
    if (order > 0) return "\r\n\r\nThe installed version is newer than the one this setup installs.";
    if (order < 0) return "\r\n\r\nThe installed version is older than the one this setup installs.";
    return "";
}

bool userAgreesToRemoval(HandoffPhase& phase, const char* installedVersion, int order) {
    char format[256];
    MessageText(*phase.run.settings, phase.ui, MessageId::ExistError, format, sizeof format);
    char name[256];
    phase.run.settings->text(SettingText::FullProductName, name, sizeof name);
    const char* values[] = {name, installedVersion, name, phase.run.settings->productVersion(), name};
    FixedText<1536> question;
    fillTextPlaces(format, values, 5, question.buffer(), question.capacity());
    question.append(orderSentence(order));
    // Unattended, the run removes it as a user answering Yes would, unless
    // the author asked to keep an installed version.
    int unattendedAnswer = phase.run.settings->unattendedKeepExisting() ? kAnswerNo : kAnswerYes;
    return askUser(phase.messages, question.c_str(), phase.run.ProductName(),
                   kBoxYesNo | kBoxDefaultSecond, unattendedAnswer) == kAnswerYes;
}

Next endWithoutRemoval(HandoffPhase& phase) {
    freeCrcTable(phase.streams);
    closeProgressUi(phase.progress);
    return phase.run.stop(kExitFailed);
}

// Parses one field of up to nine digits (more would not be a version
// Windows Installer keeps) and steps over the dot behind it.
uint32_t versionField(const char*& text) {
    uint32_t value = 0;
    for (int digits = 0; *text >= '0' && *text <= '9'; ++text)
        if (++digits <= 9) value = value * 10 + static_cast<uint32_t>(*text - '0');
    if (*text == '.') ++text;
    else text = "";   // the rest is no version field
    return value;
}

}  // namespace

int compareProductVersions(const char* first, const char* second) {
    for (int field = 0; field < 3; ++field) {
        uint32_t a = versionField(first), b = versionField(second);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

void fillTextPlaces(const char* format, const char* const* values, int count, char* buffer, size_t capacity) {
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

Next removePreviousVersion(HandoffPhase& phase) {
    Settings& settings = *phase.run.settings;
    if (settings.productCode()[0] == '\0' || settings.productVersion()[0] == '\0' || !settings.removePrevious())
        return Next::Continue;
    const char* productCode = settings.productCode();
    char installed[256];
    // Without MSI.DLL nothing reads as installed.
    while (phase.installer.installedProductVersion(productCode, installed, sizeof installed) && installed[0] &&
           std::strcmp(settings.productVersion(), installed) != 0) {
        const int order = compareProductVersions(installed, settings.productVersion());
        if (order > 0 && phase.run.unattended()) {
            logLine(phase.log, "Installed version %s is newer than this setup's version %s: it is kept", installed,
                    settings.productVersion());
            phase.run.newerVersionKept = true;
            phase.run.endCause = "a newer version is installed and was kept";
            return endWithoutRemoval(phase);
        }
        if (!userAgreesToRemoval(phase, installed, order)) {
            if (!phase.run.unattended()) phase.run.cancelled = 1;
            phase.run.endCause = "the installed version was kept";
            return endWithoutRemoval(phase);
        }
        // Without the removal entry the question comes back, and nothing is removed.
        ProductRemoval removal = phase.installer.removeProduct(productCode);
        logLine(phase.log, "Removal of version %s: %s", installed,
                removal == ProductRemoval::Removed ? "removed"
                : removal == ProductRemoval::Failed ? "failed" : "not available");
        if (removal != ProductRemoval::Unavailable) phase.processes.sleepMilliseconds(500);
        // Nobody would answer the question again: an unattended run ends instead.
        if (removal != ProductRemoval::Removed && phase.run.unattended()) {
            phase.run.endCause = "the installed version could not be removed";
            return endWithoutRemoval(phase);
        }
    }
    return Next::Continue;
}

}  // namespace vexa
