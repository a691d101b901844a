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
void writeClipFile(ProgressWindow& progress) {
    Files& files = progress.files;
    // The name stays set even when writing fails, so it is deleted at clean-up.
    if (!makeTempFileName(files, progress.clipFile.buffer(), progress.clipFile.capacity())) return;
    const void* clip = nullptr;
    uint32_t clipSize = 0;
    if (!progress.ui.resourceBytes(kClipResourceType, kClipResourceId, clip, clipSize)) return;
    OwnedFile file(files, files.createOrTruncate(progress.clipFile.c_str()));
    if (!file) return;
    files.writeFile(file.get(), clip, static_cast<int32_t>(clipSize));
}

}  // namespace

void startAnimation(ProgressWindow& progress) {
    UserInterface& ui = progress.ui;
    if (!progress.videoLibrary) progress.videoLibrary.reset(ui, ui.openVideoLibrary());
    if (!progress.videoLibrary) return;
    if (!ui.videoPlaybackAvailable(progress.videoLibrary.get())) return;
    if (progress.clipFile.empty()) writeClipFile(progress);
    WindowHandle window = progress.handle();
    if (!window || !ui.hasControl(window, kProgressAnimation)) return;
    ui.openAnimationClip(window, kProgressAnimation, progress.clipFile.c_str());
    ui.playAnimation(window, kProgressAnimation);
}

}  // namespace vexa
