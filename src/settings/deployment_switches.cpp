#include "settings/deployment_switches.h"

#include <cstring>

#include "settings/command_words.h"
#include "settings/quiet_switch.h"

namespace vexa {

const DeploymentSwitchRow kDeploymentSwitches[] = {
    {"quiet", nullptr, SwitchAction::Quiet, false, "/quiet", "no window at all; msiexec gets /qn", "/quiet"},
    {"passive", nullptr, SwitchAction::Passive, false, "/passive",
     "the progress window only, no question; msiexec gets /qb!-", "/passive"},
    {"norestart", nullptr, SwitchAction::NoRestart, false, "/norestart",
     "never restart Windows; msiexec gets REBOOT=ReallySuppress", "/norestart"},
    {"?", "help", SwitchAction::Help, false, "/?", "this list; nothing is installed", "/?"},
    {"log", nullptr, SwitchAction::Log, true, "/log PATH", "the run's log at PATH, msiexec's verbose log beside it",
     "/log"},
    {"password", nullptr, SwitchAction::Password, true, "/password=TEXT",
     "the installation password of a locked setup", "/password=***"},
};
const size_t kDeploymentSwitchCount = sizeof kDeploymentSwitches / sizeof kDeploymentSwitches[0];

bool switchIsSet(const DeploymentSwitches& switches, SwitchAction action) {
    switch (action) {
        case SwitchAction::Quiet: return switches.mode == DeploymentMode::Quiet && !switches.modeFromInstallerLevel;
        case SwitchAction::Passive:
            return switches.mode == DeploymentMode::Passive && !switches.modeFromInstallerLevel;
        case SwitchAction::NoRestart: return switches.noRestart;
        case SwitchAction::Help: return switches.help;
        case SwitchAction::Log: return !switches.logPath.empty();
        case SwitchAction::Password: return switches.hasPassword;
    }
    return false;
}

namespace {

// The quieter of two modes wins, whatever their order.
void setMode(DeploymentSwitches& switches, DeploymentMode mode) {
    if (switches.mode != DeploymentMode::Quiet) switches.mode = mode;
}

// The value's characters into buffer. A value that does not fit, or whose
// quote is left open, is refused whole: a cut path would name another file,
// and a piece of a password must not be taken for it.
bool readValue(WordReader& reader, char* buffer, size_t capacity) {
    size_t n = 0;
    bool fits = true;
    for (char c; reader.next(c);) {
        if (n + 1 < capacity)
            buffer[n++] = c;
        else
            fits = false;
    }
    const bool taken = fits && !reader.quoted;
    buffer[taken ? n : 0] = '\0';
    return taken;
}

// The row whose switch the word at reader spells; the reader then stands
// behind the name (at ":" or "=" for a value).
const DeploymentSwitchRow* matchRow(WordReader& reader) {
    if (!reader.take("/")) return nullptr;
    for (size_t i = 0; i < kDeploymentSwitchCount; ++i) {
        const DeploymentSwitchRow& row = kDeploymentSwitches[i];
        const char* spellings[] = {row.spelling, row.alias};
        for (const char* spelling : spellings) {
            WordReader probe = reader;
            if (!spelling || !probe.take(spelling)) continue;
            WordReader after = probe;
            char c;
            if (!after.next(c) || (row.takesValue && (c == ':' || c == '='))) {
                reader = probe;
                return &row;
            }
        }
    }
    return nullptr;
}

void Record(DeploymentSwitches& switches, SwitchAction action) {
    switch (action) {
        case SwitchAction::Quiet: setMode(switches, DeploymentMode::Quiet); break;
        case SwitchAction::Passive: setMode(switches, DeploymentMode::Passive); break;
        case SwitchAction::NoRestart: switches.noRestart = true; break;
        case SwitchAction::Help: switches.help = true; break;
        default: break;
    }
}

// A value switch's value: behind ":" or "=" in its own word, else the next
// word, unless that is missing or begins with "/" (/password /quiet keeps
// /quiet). Returns where the tail goes on behind what was taken.
const char* takeValue(const DeploymentSwitchRow& row, WordReader& reader, DeploymentSwitches& switches) {
    const bool password = row.action == SwitchAction::Password;
    char* buffer = password ? switches.password : switches.logPath.buffer();
    const size_t capacity = password ? sizeof switches.password : switches.logPath.capacity();
    char separator;
    WordReader value = reader;
    // Within the word only ":" or "=" can follow the name (matchRow saw to it).
    if (!value.next(separator)) {
        // The next word, unless it is a switch: a quoted one is a value.
        const char* next = wordAt(value.at);
        if (!next || *next == '/') {
            switches.fault = password ? "/password has no value" : "/log has no path";
            return value.at;
        }
        value = WordReader(next);
    }
    const bool taken = readValue(value, buffer, capacity);
    if (password) switches.hasPassword = taken;
    if (!taken)
        switches.fault = password ? "/password's value has an open quote or is too long"
                                  : "/log's path has an open quote or is too long";
    return value.at;
}

// The switch at word: recorded, and where the tail goes on behind it; null
// when the word is none of ours.
const char* takeSwitch(const char* word, DeploymentSwitches& switches) {
    WordReader reader(word);
    const DeploymentSwitchRow* row = matchRow(reader);
    if (!row) return nullptr;
    Record(switches, row->action);
    return row->takesValue ? takeValue(*row, reader, switches) : wordEnd(word);
}

void applyInstallerUiLevel(const char* rest, DeploymentSwitches& switches) {
    const InstallerUiLevel level = installerUiLevelOf(rest);
    if (switches.mode != DeploymentMode::Attended) return;
    if (level == InstallerUiLevel::NoUi) switches.mode = DeploymentMode::Quiet;
    if (level == InstallerUiLevel::Basic) switches.mode = DeploymentMode::Passive;
    switches.modeFromInstallerLevel = switches.unattended();
}

}  // namespace

void takeDeploymentSwitches(char* tail, DeploymentSwitches& switches) {
    char* write = tail;
    const char* read = tail;
    while (*read) {
        while (isWordBreak(*read)) *write++ = *read++;
        if (!*read) break;
        if (const char* behind = takeSwitch(read, switches)) {
            switches.given = true;
            read = behind;
            while (isWordBreak(*read)) ++read;
            continue;
        }
        for (const char* end = wordEnd(read); read < end;) *write++ = *read++;
    }
    while (write > tail && isWordBreak(write[-1])) --write;
    *write = '\0';
    const char* rest = wordAt(tail);
    if (!rest || (rest[0] != '/' && std::strchr(rest, '=') == nullptr)) {
        tail[0] = '\0';
        return;
    }
    if (rest != tail) std::memmove(tail, rest, std::strlen(rest) + 1);
    applyInstallerUiLevel(tail, switches);
}

}  // namespace vexa
