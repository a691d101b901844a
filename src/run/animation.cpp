// The animation shown while the .NET runtime installs. Playing it needs the
// video library; when that is missing the run goes on without animation.

#include "base/fixed_text.h"
#include "run/file_system.h"
#include "run/progress_window.h"

namespace vexa {

namespace {

constexpr char kClipResourceType[] = "AVI";
constexpr int kClipResourceId = 112;

// The control plays clips from files only: write ours to a temporary file.
void WriteClipFile(LaunchState& state) {
    Os& os = *state.os;
    // The name stays set even when writing fails, so it is deleted at clean-up.
    if (!MakeTempFileName(state, state.animationFile.buffer(), state.animationFile.capacity())) return;
    const void* clip = nullptr;
    uint32_t clipSize = 0;
    if (!os.resourceBytes(kClipResourceType, kClipResourceId, clip, clipSize)) return;
    FileHandle file = os.createOrTruncate(state.animationFile.c_str());
    if (file == kNoFile) return;
    os.writeFile(file, clip, static_cast<int32_t>(clipSize));
    os.closeFile(file);
}

}  // namespace

void StartAnimation(LaunchState& state) {
    Os& os = *state.os;
    if (!state.videoLibrary) state.videoLibrary = os.openVideoLibrary();
    if (!state.videoLibrary) return;
    if (!os.videoPlaybackAvailable(state.videoLibrary)) return;
    if (state.animationFile.empty()) WriteClipFile(state);
    if (!state.progressWindow || !os.hasControl(state.progressWindow, kProgressAnimation)) return;
    os.openAnimationClip(state.progressWindow, kProgressAnimation, state.animationFile.c_str());
    os.playAnimation(state.progressWindow, kProgressAnimation);
}

}  // namespace vexa
