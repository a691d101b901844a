// The command-line rules: the tail of the process command line, the
// launcher's switches, the quiet switch, and msiexec's command line
// composed from the tail, the configured default arguments, the placed
// package and transform and TransformMSI. The
// input holds the five texts, separated by NUL bytes. Every text stays in
// its buffer, a tail is taken whole or not at all, only "/*" leaves
// msiexec's command line empty, and a tail without an action switch as a
// word of its own always gets /I.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fake_os/fake_os.h"
#include "handoff/command_line.h"
#include "launcher/startup.h"
#include "launcher/launch_sequence.h"
#include "settings/deployment_switches.h"
#include "settings/quiet_switch.h"

namespace {

// The next NUL-separated text of the input; empty behind its end.
std::string Next(const uint8_t*& data, const uint8_t* end) {
    const uint8_t* stop = static_cast<const uint8_t*>(std::memchr(data, 0, static_cast<size_t>(end - data)));
    if (!stop) stop = end;
    std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(stop - data));
    data = stop < end ? stop + 1 : end;
    return text;
}

template <size_t N>
void CheckTerminated(const vexa::FixedText<N>& text) {
    if (strnlen(text.c_str(), N) == N) __builtin_trap();
}

// A word outside quotes (blanks and tabs end one) that begins with an
// action switch of msiexec's: /a, /i, /j, /x or /f.
bool HasActionWord(const std::string& args) {
    bool quoted = false;
    bool wordStart = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        const bool blank = c == ' ' || c == '\t';
        if (!quoted && wordStart && c == '/' && i + 1 < args.size() &&
            std::strchr("aAiIjJxXfF", args[i + 1]) && args[i + 1] != '\0')
            return true;
        if (c == '"') quoted = !quoted;
        wordStart = !quoted && blank;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const std::string commandLine = Next(data, end), defaults = Next(data, end), package = Next(data, end),
                      transform = Next(data, end), transformMsi = Next(data, end);

    // Set up once: the launcher's records hold the 1 MiB work buffer, and only the
    // fields below take part in these rules.
    static vexa::test::FakeOs os;
    static const auto state = std::make_unique<vexa::Launch>(os);
    vexa::Launch& s = *state;
    s.usePayloadSettings();
    s.run.quiet = false;
    s.handoff.commandLineTooLong = false;

    if (vexa::findCommandTail(commandLine.c_str(), s.startUp.commandTail.buffer(), s.startUp.commandTail.capacity())) {
        const size_t tail = s.startUp.commandTail.size();
        if (tail > commandLine.size() || commandLine.compare(commandLine.size() - tail, tail, s.startUp.commandTail.c_str()) != 0)
            __builtin_trap();   // the tail is the command line's own end
    } else if (!s.startUp.commandTail.empty()) {
        __builtin_trap();       // a tail that does not fit is dropped, never cut
    }
    s.run.deployment = vexa::DeploymentSwitches{};
    vexa::takeDeploymentSwitches(s.startUp.commandTail.buffer(), s.run.deployment);
    if (vexa::hasQuietSwitch(s.startUp.commandTail.c_str())) s.run.quiet = true;

    s.payloadSettings.setText(vexa::kCmdLineLength, defaults.c_str());
    s.payloadSettings.block().transformMSI.set(transformMsi.c_str());
    s.handoff.packagePath.set(package.c_str());
    s.handoff.transformPath.set(transform.c_str());
    vexa::composeInstallerCommandLine(s.handoff);
    CheckTerminated(s.handoff.installerArgs);
    CheckTerminated(s.handoff.installerCommandLine);
    // Without "/*" (the rest taken verbatim) the command line names a package.
    const bool verbatim = s.startUp.commandTail.c_str()[0] == '/' && s.startUp.commandTail.c_str()[1] == '*';
    if (!verbatim && s.startUp.commandTail.empty() && defaults.rfind("/*", 0) != 0 && s.handoff.installerCommandLine.empty())
        __builtin_trap();
    // A tail without an action switch as a word of its own outside quotes
    // gets /I and the package, whatever its values hold.
    const std::string tail = s.startUp.commandTail.c_str();
    // As stored: a text longer than its field is cut there.
    const std::string target = transformMsi.empty() ? s.handoff.packagePath.c_str()
                                                    : s.payloadSettings.block().transformMSI.c_str();
    if (!tail.empty() && !verbatim && tail.find('%') == std::string::npos && !HasActionWord(tail) &&
        !s.handoff.commandLineTooLong &&
        std::string(s.handoff.installerCommandLine.c_str()).find("/I \"" + target + "\"") == std::string::npos)
        __builtin_trap();
    return 0;
}
