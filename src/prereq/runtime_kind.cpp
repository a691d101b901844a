/*
 * Translates a runtime kind into its side file keys, stream size, URL and download size, reading
 * the launch state without changing it. Where the numbers come from depends on hasPayload: the
 * config block's record for that kind, or the single number taken from the side file.
 */
#include "prereq/runtime_kind.h"

namespace vexa {

RuntimeKeys KeysOf(RuntimeKind kind) {
    switch (kind) {
        case RuntimeKind::Runtime9X: return {"Runtime9X", "RuntimeSize9X"};
        case RuntimeKind::RuntimeNT: return {"RuntimeNT", "RuntimeSizeNT"};
        case RuntimeKind::RuntimeDotNet: return {"RuntimeDotNet", "RuntimeSizeDotNet"};
        // Leaves the switch for the return below, so the update is also the answer for a value
        // outside the enumeration.
        case RuntimeKind::RuntimeDotNetUpdate: break;
    }
    return {"RuntimeDotNetUpdate", "RuntimeSizeDotNetUpdate"};
}

int32_t StreamSizeOf(const LaunchState& state, RuntimeKind kind) {
    bool nineXField = kind == RuntimeKind::Runtime9X || kind == RuntimeKind::RuntimeDotNetUpdate;
    return nineXField ? state.config.streamSize9X : state.config.streamSizeNT;
}

namespace {

const RuntimeSource& SourceOf(const LaunchState& state, RuntimeKind kind) {
    switch (kind) {
        case RuntimeKind::Runtime9X: return state.config.runtime9X;
        case RuntimeKind::RuntimeNT: return state.config.runtimeNT;
        case RuntimeKind::RuntimeDotNet: return state.config.runtimeDotNet;
        case RuntimeKind::RuntimeDotNetUpdate: break;
    }
    return state.config.runtimeDotNetUpdate;
}

int32_t SideIndicatorOf(const LaunchState& state, RuntimeKind kind) {
    switch (kind) {
        case RuntimeKind::Runtime9X: return state.downloadIndicator9X;
        case RuntimeKind::RuntimeNT: return state.downloadIndicatorNT;
        case RuntimeKind::RuntimeDotNet: return state.downloadIndicatorDotNet;
        case RuntimeKind::RuntimeDotNetUpdate: break;
    }
    return state.downloadIndicatorDotNetUpdate;
}

}  // namespace

int32_t DownloadIndicatorOf(const LaunchState& state, RuntimeKind kind) {
    // The length includes the NUL, so an empty stored URL gives 1, which IsDownloaded rejects by
    // testing for more than 1.
    if (state.hasPayload) return static_cast<int32_t>(SourceOf(state, kind).url.length);
    return SideIndicatorOf(state, kind);
}

int32_t DownloadSizeOf(const LaunchState& state, RuntimeKind kind) {
    if (state.hasPayload) return SourceOf(state, kind).downloadSize;
    // In side file mode one number plays both parts: RuntimeSizeNT=1800000 marks the runtime as
    // downloaded and is also its size.
    return SideIndicatorOf(state, kind);
}

// Refers into the state's own config block, so the result must not outlive the state.
const StringPlace& UrlPlaceOf(const LaunchState& state, RuntimeKind kind) { return SourceOf(state, kind).url; }

}  // namespace vexa
