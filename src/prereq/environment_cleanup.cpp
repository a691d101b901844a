// Empty expandable values in the system environment: some runtime installers
// fail on them, so each becomes an empty plain string value.

#include "base/fixed_text.h"
#include "os/owned.h"
#include "prereq/runtime_detection.h"

namespace vexa {

namespace {

constexpr char kEnvironmentKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

enum class Pass { Changed, Done };

// Converts the first empty expandable value; the enumeration order changes
// with every deletion, so each conversion starts over with a fresh key.
Pass convertFirstEmptyValue(Registry& registry) {
    OwnedRegistryKey owned(registry, registry.openRegistryKeyForChange(RegistryRoot::LocalMachine, kEnvironmentKey));
    if (!owned) return Pass::Done;
    RegistryKeyHandle key = owned.get();
    Pass result = Pass::Done;
    char name[1024];
    uint32_t type = 0, size = 0;
    for (uint32_t index = 0; registry.enumerateRegistryValue(key, index, name, sizeof name, type, size); ++index) {
        if (type != kRegExpandSz || size > 1) continue;
        if (registry.deleteValueOfKey(key, name) && registry.setValueOfKey(key, name, kRegSz, "", 1))
            result = Pass::Changed;
        break;
    }
    return result;
}

}  // namespace

void cleanEmptyEnvironmentValues(RuntimePhase& phase, const RuntimeStep& step) {
    if (!step.ntPlatform) return;
    // Each round removes one empty expandable value, so the loop is bounded by
    // their number; the cap guards against a registry that never shrinks.
    for (int round = 0; round < 4096; ++round)
        if (convertFirstEmptyValue(phase.registry) == Pass::Done) return;
}

}  // namespace vexa
