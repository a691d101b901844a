#pragma once
// The four runtimes that a pass of the runtime installation can install, and
// where each one draws its stream, URL and download size from.

#include <cstdint>

#include "launcher/launch_state.h"

namespace vexa {

// RuntimeKind (the four runtimes) is the format's: format/payload_layout.h.

struct RuntimeKeys {
    const char* program;   // side configuration: the program or its URL
    const char* size;      // side configuration: the download size
};

RuntimeKeys KeysOf(RuntimeKind kind);
// The stream size field that belongs to the kind (the 9x field also holds the
// .NET update, the NT field the .NET Framework).
int32_t StreamSizeOf(const LaunchState& state, RuntimeKind kind);
// Payload: the stored URL length (NUL included); side configuration: the size key.
int32_t DownloadIndicatorOf(const LaunchState& state, RuntimeKind kind);
int32_t DownloadSizeOf(const LaunchState& state, RuntimeKind kind);
const StringPlace& UrlPlaceOf(const LaunchState& state, RuntimeKind kind);

inline bool IsDownloaded(const LaunchState& state, RuntimeKind kind) { return DownloadIndicatorOf(state, kind) > 1; }
inline bool IsOffered(const LaunchState& state, RuntimeKind kind) {
    return StreamSizeOf(state, kind) > 0 || IsDownloaded(state, kind);
}
inline RuntimeKind PlatformKind(const LaunchState& state) {
    return state.ntPlatform ? RuntimeKind::RuntimeNT : RuntimeKind::Runtime9X;
}
inline bool DotNetUpdateOffered(const LaunchState& state) {
    return state.config.streamSize9X != 0 || IsDownloaded(state, RuntimeKind::RuntimeDotNetUpdate);
}

}  // namespace vexa
