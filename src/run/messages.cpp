// Configurable message texts with their string-table fallback, and the
// Install box.

#include "run/messages.h"

#include "payload/message_texts.h"
#include "run/run_log.h"

namespace vexa {

namespace {

int StringIdOf(MessageId id) {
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
    if (buffer[0] == '\0') ui.loadResourceString(StringIdOf(id), buffer, capacity);
}

void ShowInstallMessage(UserInterface& ui, RunLog& log, const char* text) {
    LogLine(log, "Message: %s", text ? text : VEXA_TEXT_CORRUPT);
    ui.messageBox(text ? text : VEXA_TEXT_CORRUPT, VEXA_CAPTION_INSTALL, kBoxOk);
}

}  // namespace vexa
