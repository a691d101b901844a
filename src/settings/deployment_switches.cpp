#include "settings/deployment_switches.h"

#include <cstring>

namespace vexa {

namespace {

// In the order of the switch that each index sets; from kFirstWithValue on
// a value follows.
constexpr char kSwitchNames[] = "quiet\0passive\0norestart\0help\0?\0log\0password\0";
enum SwitchIndex { kQuiet, kPassive, kNoRestart, kHelp, kQuestionMark, kLog, kPassword };
constexpr int kFirstWithValue = kLog;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool NameMatches(const char* at, const char* name, size_t length, bool takesValue) {
    for (size_t i = 0; i < length; ++i)
        if (Lower(at[i]) != name[i]) return false;
    char after = at[length];
    return after == '\0' || after == ' ' || (takesValue && (after == ':' || after == '='));
}

// Copies the value at p (quoted or up to the next blank) into buffer;
// returns the text behind it. A value that does not fit is dropped: a cut
// path would name another file.
const char* TakeValue(const char* p, char* buffer, size_t capacity) {
    const bool quoted = *p == '"';
    if (quoted) ++p;
    size_t n = 0;
    bool fits = true;
    for (; *p && (quoted ? *p != '"' : *p != ' '); ++p) {
        if (n + 1 < capacity)
            buffer[n++] = *p;
        else
            fits = false;
    }
    buffer[fits ? n : 0] = '\0';
    if (quoted && *p == '"') ++p;
    return p;
}

// The switch whose name follows the "/" at p: records it and returns the
// text behind it, or null when p names none of ours.
const char* TakeSwitch(const char* p, DeploymentSwitches& switches) {
    int index = 0;
    for (const char* name = kSwitchNames; *name; name += std::strlen(name) + 1, ++index) {
        const size_t length = std::strlen(name);
        const bool takesValue = index >= kFirstWithValue;
        if (!NameMatches(p, name, length, takesValue)) continue;
        const char* rest = p + length;
        switch (index) {
            case kQuiet: switches.mode = DeploymentMode::Quiet; break;
            // The quieter of the two wins, whatever their order.
            case kPassive:
                if (switches.mode != DeploymentMode::Quiet) switches.mode = DeploymentMode::Passive;
                break;
            case kNoRestart: switches.noRestart = true; break;
            case kHelp:
            case kQuestionMark: switches.help = true; break;
            default: break;
        }
        if (!takesValue) return rest;
        if (*rest == ':' || *rest == '=')
            ++rest;
        else
            while (*rest == ' ') ++rest;
        if (index == kLog) return TakeValue(rest, switches.logPath.buffer(), switches.logPath.capacity());
        switches.hasPassword = true;
        return TakeValue(rest, switches.password, sizeof switches.password);
    }
    return nullptr;
}

}  // namespace

void TakeDeploymentSwitches(char* tail, DeploymentSwitches& switches) {
    char* write = tail;
    const char* read = tail;
    bool quoted = false;
    char previous = ' ';
    while (*read) {
        if (!quoted && previous == ' ' && *read == '/') {
            if (const char* behind = TakeSwitch(read + 1, switches)) {
                switches.given = true;
                read = behind;
                while (*read == ' ') ++read;
                continue;
            }
        }
        if (*read == '"') quoted = !quoted;
        previous = *read;
        *write++ = *read++;
    }
    while (write > tail && write[-1] == ' ') --write;
    *write = '\0';
    if (tail[0] != '/' && std::strchr(tail, '=') == nullptr) tail[0] = '\0';
}

}  // namespace vexa
