#include "prereq/dotnet_release.h"

namespace vexa {

namespace {

struct DotNetRelease {
    uint32_t ms;        // major << 16 | minor
    uint16_t build;
    uint32_t release;   // the least Release this version writes
};

constexpr DotNetRelease kReleases[] = {
    {0x00040005, 0, 378389}, {0x00040005, 1, 378675}, {0x00040005, 2, 379893}, {0x00040006, 0, 393295},
    {0x00040006, 1, 394254}, {0x00040006, 2, 394802}, {0x00040007, 0, 460798}, {0x00040007, 1, 461308},
    {0x00040007, 2, 461808}, {0x00040008, 0, 528040}, {0x00040008, 1, 533320},
};

bool atLeast(const DotNetRelease& row, RequiredVersion required) {
    if (row.ms != required.ms) return row.ms > required.ms;
    return row.build >= (required.ls >> 16);
}

}  // namespace

uint32_t readDotNetRelease(Registry& registry) {
    uint32_t type = 0, release = 0, size = sizeof release;
    if (!registry.readRegistryValue(RegistryRoot::LocalMachine, kDotNetFullKey, kDotNetReleaseValue, false, type,
                                    &release, size) ||
        type != kRegDword || size != sizeof release)
        return 0;
    return release;
}

uint32_t leastDotNetRelease(RequiredVersion required) {
    for (const DotNetRelease& row : kReleases)
        if (atLeast(row, required)) return row.release;
    return 0xFFFFFFFFu;
}

RequiredVersion dotNetVersionOfRelease(uint32_t release) {
    RequiredVersion found;
    for (const DotNetRelease& row : kReleases)
        if (release >= row.release) found = {row.ms, static_cast<uint32_t>(row.build) << 16};
    return found;
}

}  // namespace vexa
