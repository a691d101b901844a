// Configurable message texts with their string-table fallback, and the
// Install box.

#include "run/messages.h"

#include <cstdio>
#include <cstring>

#include "payload/message_texts.h"
#include "run/run_log.h"

namespace vexa {

namespace {

int stringIdOf(MessageId id) {
    switch (id) {
        case MessageId::AdminError: return VEXA_STRING_ADMIN_ERROR;
        case MessageId::ExistError: return VEXA_STRING_EXIST_ERROR;
        case MessageId::SpaceError: return VEXA_STRING_SPACE_ERROR;
        case MessageId::CRCError: return VEXA_STRING_CRC_ERROR;
        case MessageId::Reboot: return VEXA_STRING_REBOOT;
        case MessageId::Internet: return VEXA_STRING_INTERNET;
        case MessageId::MinVerMessage: break;
    }
    return VEXA_STRING_MIN_VER_MESSAGE;
}

}  // namespace

void MessageText(Settings& settings, UserInterface& ui, MessageId id, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    buffer[0] = '\0';
    settings.messageText(id, buffer, capacity);
    if (buffer[0] == '\0') ui.loadResourceString(stringIdOf(id), buffer, capacity);
}

void failureText(const char* pattern, const char* name, uint32_t code, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    char number[12];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(code));
    size_t used = 0;
    for (; *pattern; ++pattern) {
        // "[Name]" and "[Code]" differ in their second letter only.
        const char* value = std::strncmp(pattern, "[Name]", 6) == 0   ? name
                            : std::strncmp(pattern, "[Code]", 6) == 0 ? number
                                                                      : nullptr;
        if (value) pattern += 5;
        for (const char* text = value ? value : pattern; *text && used + 1 < capacity; ++text) {
            buffer[used++] = *text;
            if (!value) break;
        }
    }
    buffer[used] = '\0';
}

void showInstallMessage(Messages& messages, const char* text) {
    askUser(messages, text ? text : VEXA_TEXT_CORRUPT, VEXA_CAPTION_INSTALL, kBoxOk);
}

int askUser(Messages& messages, const char* text, const char* caption, uint32_t style, int unattendedAnswer) {
    const bool unattended = messages.run.unattended();
    if (!(style & kBoxYesNo)) messages.run.lastMessage.set(text);
    // The texts are the setup's (or built in, and ASCII); a run without
    // settings shows only built-in ones.
    const Settings* settings = messages.run.settings;
    const uint32_t codePage = settings ? settings->setupCodePage() : kUserCodePage;
    int answer = unattended ? unattendedAnswer : messages.ui.messageBox(text, caption, style, codePage);
    // A message's line takes only the text; a question's its answer too.
    logLine(messages.log, (style & kBoxYesNo) ? "Question: %s; answered%s: %s" : "Message: %s", text,
            unattended ? " unattended" : "", answer == kAnswerYes ? "Yes" : "No");
    return answer;
}

}  // namespace vexa
