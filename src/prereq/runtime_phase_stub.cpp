// Stand-in until runtime detection lands: no runtime is installed, so both
// runtime streams are passed over and the package stream comes next.
#include "launcher/phases.h"

namespace vexa {

Next EnsureRuntime(LaunchState& state) {
    if (state.hasPayload)
        state.selfFile.skip(static_cast<int64_t>(state.config.streamSize9X) + state.config.streamSizeNT);
    return Next::Continue;
}

}  // namespace vexa
