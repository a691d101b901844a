#include "launcher/startup.h"

#include <cstring>

#include "base/fixed_text.h"
#include "run/file_system.h"

namespace vexa {

bool findCommandTail(const char* commandLine, char* tail, size_t capacity) {
    if (capacity) tail[0] = '\0';
    if (!commandLine) return true;
    const char* p = commandLine;
    // A quoted program name ends at the closing quote (a switch may follow it
    // directly); an unquoted one at the first blank. Tabs do not end it.
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p && *p != ' ') ++p;
    }
    while (*p == ' ') ++p;
    // A bare word is dropped only after the launcher's own switches are taken
    // out (takeDeploymentSwitches): "setup.exe readme /quiet" keeps /quiet.
    if (std::strlen(p) >= capacity) return false;
    copyText(tail, capacity, p);
    return true;
}

void splitLauncherPath(System& system, const char* modulePath, char* sourceDir, size_t sourceCapacity, char* folder,
                       size_t folderCapacity) {
    copyText(sourceDir, sourceCapacity, "");
    copyText(folder, folderCapacity, "");
    const char* lastBackslash = findLastBackslash(system, modulePath);
    if (!lastBackslash) return;
    size_t before = static_cast<size_t>(lastBackslash - modulePath);
    if (before < sourceCapacity) {
        std::memcpy(sourceDir, modulePath, before);
        sourceDir[before] = '\0';
    }
    if (before + 1 < folderCapacity) {
        std::memcpy(folder, modulePath, before + 1);
        folder[before + 1] = '\0';
    }
}

}  // namespace vexa
