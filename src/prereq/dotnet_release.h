#pragma once
// The .NET Framework 4.5 and later install into one folder, v4.0.30319, and
// tell their version only by the number "Release" of NDP\v4\Full: each
// version's least Release, in one table that both directions walk.

#include <cstdint>

#include "format/number_text.h"
#include "os/registry.h"

namespace vexa {

inline constexpr char kDotNetFullKey[] = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full";
inline constexpr char kDotNetReleaseValue[] = "Release";

// 4.5: from here on the version is read from Release.
constexpr uint32_t kDotNetReleaseVersionMS = 0x00040005;

inline bool readsDotNetRelease(RequiredVersion required) { return required.ms >= kDotNetReleaseVersionMS; }

// The Release number of NDP\v4\Full; 0 when there is none.
uint32_t readDotNetRelease(Registry& registry);
// The least Release of the first listed version at or above required
// (major, minor, build); 0xFFFFFFFF above the table: nothing known is enough.
uint32_t leastDotNetRelease(RequiredVersion required);
// The newest listed version that a Release reaches; 0.0 below 4.5.
RequiredVersion dotNetVersionOfRelease(uint32_t release);

}  // namespace vexa
