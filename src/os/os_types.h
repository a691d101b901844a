#pragma once
// The handles and values that cross the platform seam. Each handle is what
// the platform gives back, passed through untouched: the core never looks
// inside one, it only hands it back to the role that made it.

#include <cstddef>
#include <cstdint>

namespace vexa {

using FileHandle = intptr_t;                // -1 (kNoFile) when an open failed
constexpr FileHandle kNoFile = -1;
using FileLockHandle = void*;               // a file held against changes; null when none
using RegistryKeyHandle = void*;            // an open registry key; null when none
using WindowHandle = void*;                 // a window or dialog; null when none
using LibraryHandle = void*;                // a loaded DLL; null when none
using ProcessHandle = void*;                // a started child process; null when none
using FontHandle = void*;

enum class SeekFrom { Start, Current, End };

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

// Buttons and results of message boxes, with the platform's values.
enum MessageBoxStyle : uint32_t {
    kBoxOk = 0x0,
    kBoxYesNo = 0x4,
    kBoxDefaultSecond = 0x100,   // the second button (No) is preselected
};
enum MessageBoxAnswer : int { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// The dialogs of the launcher, by template id.
enum DialogId : int { kPasswordDialog = 109, kProgressDialog = 110, kLanguageDialog = 111 };

// Controls of the progress window (dialog 110).
enum ProgressControl : int {
    kProgressCancelButton = 2,
    kProgressBar = 1007,
    kProgressText = 1009,
    kProgressAnimation = 112,
};

}  // namespace vexa
