// What says that a prerequisite is installed: a registry value or key (the
// .NET Framework's Release among them), a Windows Installer product or
// family, a file.

#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "prereq/prerequisite_phase.h"
#include "prereq/runtime_detection.h"

namespace vexa {

namespace {

constexpr uint32_t kMaxRelatedProducts = 64;

// The value or version read, and whether it reaches the entry's least.
struct Reading {
    bool readable = false;
    CheckVersion version;
};

bool reaches(const PrerequisiteEntry& entry, const Reading& reading) {
    return !entry.hasLeast || (reading.readable && compareCheckVersions(reading.version, entry.least) >= 0);
}

// A number, or major.minor.build.revision (count 4).
void showNumbers(const CheckVersion& version, int count, CheckFinding& finding) {
    char text[48];
    std::snprintf(text, sizeof text, count == 1 ? "%u" : "%u.%u.%u.%u", static_cast<unsigned>(version.parts[0]),
                  static_cast<unsigned>(version.parts[1]), static_cast<unsigned>(version.parts[2]),
                  static_cast<unsigned>(version.parts[3]));
    finding.found.set(text);
}

bool checkRegistry(PrerequisitePhase& phase, const PrerequisiteEntry& entry, bool view64, CheckFinding& finding) {
    const RegistryRoot root = entry.check.currentUser ? RegistryRoot::CurrentUser : RegistryRoot::LocalMachine;
    char data[260];
    uint32_t type = 0, size = sizeof data - 1;
    finding.found.set("nothing");
    if (!phase.tools.registry.readRegistryValue(root, entry.check.subject, entry.check.valueName, view64, type, data,
                                                size))
        return false;
    Reading reading;
    if (type == kRegDword && size == 4) {
        std::memcpy(&reading.version.parts[0], data, 4);
        reading.readable = true;
        showNumbers(reading.version, 1, finding);
    } else if (type == kRegSz || type == kRegExpandSz) {
        data[size] = '\0';
        finding.found.set(data);   // as it stands, version or not
        reading.readable = parseCheckVersion(data, reading.version);
    } else if (entry.check.valueName) {
        finding.found.set("a value");
    } else {
        finding.found.set("the key");
    }
    return reaches(entry, reading);
}

// The product of the code, or the newest of the family.
bool checkInstalled(PrerequisitePhase& phase, const PrerequisiteEntry& entry, CheckFinding& finding) {
    char product[39];
    char text[64];
    bool any = false;
    Reading newest;
    finding.found.set("nothing");
    for (uint32_t index = 0; index < kMaxRelatedProducts; ++index) {
        const char* code = entry.check.subject;
        if (entry.check.kind == CheckKind::Upgrade) {
            if (!phase.installer.relatedProduct(entry.check.subject, index, product)) break;
            code = product;
        } else if (index > 0) {
            break;
        }
        if (!phase.installer.installedProductVersion(code, text, sizeof text)) continue;
        Reading reading;
        reading.readable = parseCheckVersion(text, reading.version);
        if (any && (!reading.readable || compareCheckVersions(reading.version, newest.version) <= 0)) continue;
        any = true;
        newest = reading;
        finding.found.set(text);
    }
    return any && reaches(entry, newest);
}

bool checkFile(PrerequisitePhase& phase, const PrerequisiteEntry& entry, CheckFinding& finding) {
    FixedText<520> path;
    finding.found.set("no file");
    if (!phase.tools.processes.expandEnvironment(entry.check.subject, path.buffer(), path.capacity())) return false;
    OwnedFile file(phase.tools.files, phase.tools.files.openForReading(path.c_str()));
    if (!file) return false;
    file.reset();
    const FileVersion found = readFileVersion(phase.tools, path.c_str());
    Reading reading;
    reading.version = {{found.ms >> 16, found.ms & 0xFFFFu, found.ls >> 16, found.ls & 0xFFFFu}};
    reading.readable = found.ms != 0 || found.ls != 0;
    showNumbers(reading.version, 4, finding);
    return reaches(entry, reading);
}

}  // namespace

CheckFinding checkPrerequisite(PrerequisitePhase& phase, const PrerequisiteEntry& entry, bool view64) {
    CheckFinding finding;
    switch (entry.check.kind) {
        case CheckKind::None: break;
        case CheckKind::Registry:
        case CheckKind::NetFx: finding.present = checkRegistry(phase, entry, view64, finding); break;
        case CheckKind::Product:
        case CheckKind::Upgrade: finding.present = checkInstalled(phase, entry, finding); break;
        case CheckKind::File: finding.present = checkFile(phase, entry, finding); break;
    }
    return finding;
}

}  // namespace vexa
