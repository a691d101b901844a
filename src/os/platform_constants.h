#pragma once
// Numbers and names that the core and the adapter must agree on, each
// defined once here.

#include <cstdint>

namespace vexa {

// The window message that carries socket events to the download client
// (WM_USER + 1): the socket calls ask for it, the progress window and the
// hidden socket window pass it on to t2.
constexpr uint32_t kSocketEventMessage = 1025;

// The Windows Installer program, started by its full path: the system folder
// followed by this.
inline constexpr char kInstallerProgramInSystemFolder[] = "\\msiexec.exe";

}  // namespace vexa
