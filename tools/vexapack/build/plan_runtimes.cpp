// PlanReader's runtime keys: each runtime is packed from a file or downloaded
// from an http:// URL of a given size; a setup ensures Windows Installer or
// the .NET Framework, not both.

#include <string>

#include "build/file_kinds.h"
#include "build/plan_reader.h"
#include "pack_error.h"

namespace vexapack {

using vexa::RuntimeKind;
using vexa::Setting;

void PlanReader::readRuntimes() {
    bool installerRuntime = false, dotNetRuntime = false;
    for (RuntimeKind kind : vexa::kRuntimeKinds) {
        const vexa::RuntimeSettings keys = vexa::runtimeSettingsOf(kind);
        std::string file = text(keys.file), url = text(keys.url), side = text(keys.sideProgram);
        if (file.empty() && url.empty() && !side.empty()) (startsWithHttp(side) ? url : file) = side;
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
    if (!startsWithHttp(url)) throw PackError(keyName(keys.url) + ": \"" + url + "\" is not an http:// URL");
    block().text(vexa::runtimeUrlField(kind), shown(keyName(keys.url), url));
    urls_[static_cast<int>(kind)] = url;
    int32_t& size = record().runtime(kind).downloadSize;
    size = static_cast<int32_t>(number(keys.size));
    if (size <= 0)
        throw PackError(keyName(keys.size) + ": a downloaded runtime needs its size in bytes");
}

}  // namespace vexapack
