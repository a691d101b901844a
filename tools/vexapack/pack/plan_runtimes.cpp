// PlanReader's runtime keys: each runtime is packed from a file or downloaded
// from an http:// or https:// URL of a given size; a setup ensures Windows
// Installer or the .NET Framework, not both.

#include <string>

#include "pack/file_kinds.h"
#include "pack/plan_reader.h"
#include "pack_error.h"

namespace vexapack {

using vexa::RuntimeKind;
using vexa::Setting;

namespace {

// The length of url's "http://" or "https://" (any letter case), or 0.
size_t webSchemeLength(const std::string& url) {
    if (startsWithHttp(url)) return 7;
    return startsWithHttps(url) ? 8 : 0;
}

}  // namespace

// Its download client reads an http:// or https:// URL of at most 255
// characters, whose host part (up to the first '/', past its last '@')
// names a host and may end in ':' and a port.
std::string urlProblem(const std::string& url) {
    constexpr size_t kLauncherUrlLimit = 255;
    const size_t scheme = webSchemeLength(url);
    if (scheme == 0) return "is not an http:// or https:// URL";
    if (url.size() > kLauncherUrlLimit)
        return "is " + std::to_string(url.size()) + " characters long; the launcher reads at most " +
               std::to_string(kLauncherUrlLimit);
    std::string host = url.substr(scheme, url.find('/', scheme) - scheme);
    host.erase(0, host.rfind('@') + 1);
    const size_t colon = host.find(':');
    if (colon == 0 || host.empty()) return "names no host";
    if (colon == std::string::npos) return "";
    const std::string port = host.substr(colon + 1);
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (port.empty() || (digits && std::stol(port) >= 1 && std::stol(port) <= 65535)) return "";
    return "names the port \"" + port + "\"; a port is a number from 1 to 65535";
}

void PlanReader::readRuntimes() {
    bool installerRuntime = false, dotNetRuntime = false;
    for (RuntimeKind kind : vexa::kRuntimeKinds) {
        const vexa::RuntimeSettings keys = vexa::runtimeSettingsOf(kind);
        std::string file = text(keys.file), url = text(keys.url), side = text(keys.sideProgram);
        if (file.empty() && url.empty() && !side.empty()) (webSchemeLength(side) != 0 ? url : file) = side;
        if (!file.empty() && !url.empty())
            throw PackError(keyName(keys.file) + ", " + keyName(keys.url) +
                            ": give the runtime as a file or as a URL, not both");
        if (file.empty() && url.empty()) continue;
        (kind <= RuntimeKind::RuntimeNT ? installerRuntime : dotNetRuntime) = true;
        if (!file.empty()) addRuntime(kind, keyName(text(keys.file).empty() ? keys.sideProgram : keys.file), file);
        if (!url.empty()) readRuntimeUrl(kind, url);
    }
    if (installerRuntime && dotNetRuntime)
        throw PackError(keyName(Setting::Runtime9X) + "/" + keyName(Setting::RuntimeNT) + " and " +
                        keyName(Setting::RuntimeDotNet) + "/" + keyName(Setting::RuntimeDotNetUpdate) +
                        ": a setup ensures either Windows Installer or the .NET Framework, not both");
    // Streams stand in payload order: the 9x (or .NET Framework) runtime first.
    // In .NET mode the writer stores the first size negated.
    record().dotNetMode = dotNetRuntime;
    if (dotNetRuntime) {
        record().streamSizeNT = streamSize(StreamId::ofRuntime(RuntimeKind::RuntimeDotNet));
        record().streamSize9X = streamSize(StreamId::ofRuntime(RuntimeKind::RuntimeDotNetUpdate));
    } else {
        record().streamSizeNT = streamSize(StreamId::ofRuntime(RuntimeKind::RuntimeNT));
        record().streamSize9X = streamSize(StreamId::ofRuntime(RuntimeKind::Runtime9X));
    }
}

void PlanReader::addRuntime(RuntimeKind kind, const std::string& key, const std::string& file) {
    addStream(StreamId::ofRuntime(kind), key, file);
    expectKind(FileKind::WindowsProgram, key, file, plan_.streams.back().path);
}

void PlanReader::readRuntimeUrl(RuntimeKind kind, const std::string& url) {
    const vexa::RuntimeSettings keys = vexa::runtimeSettingsOf(kind);
    const std::string problem = urlProblem(url);
    if (!problem.empty()) throw PackError(keyName(keys.url) + ": \"" + url + "\" " + problem);
    // The Windows 9x runtime is fetched on Windows 9x only, which has no TLS
    // provider for the launcher's own engine; a setup that names one there
    // would fail on every machine that needs it.
    if (kind == RuntimeKind::Runtime9X && startsWithHttps(url))
        throw PackError(keyName(keys.url) + ": \"" + url + "\" is an https:// URL, which Windows 9x cannot "
                        "fetch (it has no TLS provider); give an http:// URL or pack the runtime as a file");
    block().text(vexa::runtimeUrlField(kind), shown(keyName(keys.url), url));
    urls_[static_cast<int>(kind)] = url;
    int32_t& size = record().runtime(kind).downloadSize;
    size = static_cast<int32_t>(number(keys.size));
    if (size <= 0)
        throw PackError(keyName(keys.size) + ": a downloaded runtime needs its size in bytes");
}

}  // namespace vexapack
