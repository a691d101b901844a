// Configurable message texts with their string-table fallback, and the
// quiet switch.

#include "base/fixed_text.h"
#include "launcher/phases.h"
#include "format/config_block.h"
#include "payload/message_texts.h"
#include "payload/side_configuration.h"

namespace vexa {

namespace {

// The three places where one message may be found: its length slot in the ConfigBlock, its INI key
// and its string-table number.
struct MessageInfo {
    LengthIndex lengthIndex;
    const char* key;
    int stringId;
};

MessageInfo InfoOf(MessageId id) {
    switch (id) {
        case MessageId::AdminError: return {kAdminErrorLength, "AdminError", VEXA_STRING_ADMIN_ERROR};
        case MessageId::ExistError: return {kExistErrorLength, "ExistError", VEXA_STRING_EXIST_ERROR};
        case MessageId::SpaceError: return {kSpaceErrorLength, "SpaceError", VEXA_STRING_SPACE_ERROR};
        case MessageId::CRCError: return {kCrcErrorLength, "CRCError", VEXA_STRING_CRC_ERROR};
        case MessageId::Reboot: return {kRebootLength, "Reboot", VEXA_STRING_REBOOT};
        case MessageId::Internet: return {kInternetLength, "Internet", VEXA_STRING_INTERNET};
        case MessageId::MinVerMessage: return {kMinVerMessageLength, "MinVerMessage", VEXA_STRING_MIN_VER_MESSAGE};
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new MessageId lacks a case.
    return {kAdminErrorLength, "AdminError", VEXA_STRING_ADMIN_ERROR};
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void MessageText(LaunchState& state, MessageId id, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    buffer[0] = '\0';
    MessageInfo info = InfoOf(id);
    if (state.hasPayload) {
        // Only lengths are looked up by slot; messageOffset works out where the text starts from
        // the configuration.
        StringPlace place{messageOffset(state.config, info.lengthIndex), state.config.length(info.lengthIndex)};
        readStringAt(state.selfFile, place, buffer, static_cast<uint32_t>(capacity));
    } else {
        state.os->readProfileText(state.iniPath.c_str(), kSideSection, info.key, "", buffer, capacity);
    }
    // An empty text counts as not configured, so a message cannot be silenced by leaving it blank.
    if (buffer[0] == '\0') state.os->loadResourceString(info.stringId, buffer, capacity);
}

// Only ever sets quiet and never clears it, so a later text without the switch does not undo an
// earlier one.
void DetectQuietSwitch(LaunchState& state, const char* text) {
    if (!text) return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        // Quoted parts are passed over, so a /q inside "C:\my /q folder" does not count. Without a
        // closing quote the scan stops at the NUL.
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') ++p;
            if (*p) ++p;
            continue;
        }
        if (*p == '/' && (p[1] == 'q' || p[1] == 'Q')) {
            // p[2] can be read because p[1] is a letter and not the NUL. At the end of the text it
            // is the NUL itself, which is no letter, so a final /q is quiet.
            unsigned char after = p[2];
            // /qn and a lone /q are quiet; /qb, /qr, /quiet are msiexec's UI levels.
            if (after == 'n' || after == 'N' || !IsAsciiLetter(after)) state.quiet = true;
        }
        ++p;
    }
}

}  // namespace vexa
