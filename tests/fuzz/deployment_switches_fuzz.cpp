// The launcher's switches and their value reader (/log, /password): any
// tail stays within its buffers and what is left is never longer than what
// came; a password of any bytes, written in each form the switch accepts,
// is read back whole and reaches neither msiexec's rest nor the log; and a
// password property of any bytes, quoted as msiexec or as Windows' argument
// builders write it, is masked in a log line of any length, cut or not.
//
// Input: data[0] picks the log line's filler length; up to the first NUL
// the secret; behind it a tail taken as it is.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "run/log_masking.h"
#include "settings/deployment_switches.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

vexa::DeploymentSwitches Take(const std::string& tail, std::string& rest) {
    rest = tail;
    vexa::DeploymentSwitches switches;
    vexa::takeDeploymentSwitches(rest.data(), switches);
    const size_t length = strnlen(rest.c_str(), tail.size() + 1);
    Check(length <= tail.size());
    rest.resize(length);
    Check(!switches.logPath.empty() || switches.logPath.c_str()[0] == '\0');
    Check(strnlen(switches.password, sizeof switches.password) < sizeof switches.password);
    return switches;
}

// In double quotes, a quote doubled: msiexec's way.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void CheckPasswordForms(const std::string& secret) {
    if (secret.size() >= 255) return;   // the switch's buffer: a longer one is refused
    const std::string inner = Quoted(secret).substr(1, Quoted(secret).size() - 2);
    const std::string forms[] = {
        "/password=" + Quoted(secret),
        "/PASSWORD:" + Quoted(secret),
        "/password " + Quoted(secret),
        "\"/password=" + inner + "\"",
        "\"/password\" " + Quoted(secret),
    };
    for (const std::string& form : forms) {
        std::string rest;
        const vexa::DeploymentSwitches switches = Take("/quiet " + form + " PROP=1", rest);
        Check(switches.hasPassword && secret == switches.password);
        Check(rest == "PROP=1");
        Check(switches.mode == vexa::DeploymentMode::Quiet);
    }
}

void CheckMaskedProperty(const std::string& secret, size_t filler) {
    const std::string lead = "Command line: FILLER=" + std::string(filler, 'x') + " ";
    const std::string inner = Quoted(secret).substr(1, Quoted(secret).size() - 2);
    const struct {
        std::string written, masked;
    } forms[] = {
        {"DBPASSWORD=" + Quoted(secret), "DBPASSWORD=\"***\""},
        {"\"DBPASSWORD=" + inner + "\"", "\"DBPASSWORD=***\""},
        {"\"/password=" + inner + "\"", "\"/password=***\""},
    };
    for (const auto& form : forms) {
        const std::string expected = lead + form.masked + " NEXT=1";
        char line[1001];
        vexa::maskLogText((lead + form.written + " NEXT=1").c_str(), line, sizeof line);
        // What the line keeps is the masked text, cut at the line's limit.
        Check(expected.compare(0, std::strlen(line), line) == 0);
        Check(std::strlen(line) == std::min(expected.size(), sizeof line - 1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t stop = input.find('\0');
    const std::string secret = input.substr(0, stop);
    const std::string tail = stop == std::string::npos ? "" : input.substr(stop + 1);

    std::string rest;
    Take(tail.substr(0, tail.find('\0')), rest);
    CheckPasswordForms(secret);
    CheckMaskedProperty(secret, data[0] * 4u);
    return 0;
}
