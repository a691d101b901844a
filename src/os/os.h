#pragma once
// The seam between the launcher's logic and the platform.
//
// Every platform operation that the portable code needs is a method of one
// of the role interfaces below, named after what it does for us: files.h,
// registry.h (with the INI profile reads), user_interface.h, processes.h,
// system.h, installer_database.h and file_version.h; the download client's
// part is net_os.h. Code takes the roles it calls, never Os: each phase gets
// a record of the roles it uses (RuntimePhase, HandoffPhase, LanguagePhase,
// PasswordPrompt), and the run's services hold theirs (the run log, the
// progress window, the program runner, the extractor). owned.h gives a
// handle back to the role that made it. Os is the one object that plays
// every role, and only two places hold it whole: the launcher's Launch
// (src/launcher), which puts the records together over it, and the
// composition root (src/root), which makes the one instance. src/win32/
// implements it with a few Win32 calls per method; where a method must
// decide something itself (a fallback library, a registry view, the
// download worker's hand-over), the role it implements says so.
// tests/support/fake_os/ implements it as a scripted platform for host
// tests. Methods report failure the way the platform does (a null/invalid
// handle, false, -1); the Win32 adapter is the only place that turns
// GetLastError into anything.
//
// Dialogs reach the code that opened them through the DialogEvents it passes
// (user_interface.h), which the dialog gets as its creation parameter; no
// dialog procedure or export reaches the run through a global.
//
// Where Win32 code lives: only in src/win32/, the adapter, and src/root/,
// the composition root (WinMain, the dialog procedures and the exported
// entry points, which forward to portable handlers). No file elsewhere in
// src/ includes <windows.h>, names a Win32 type or ends in _win.cpp; the
// system libraries that are loaded at run time (ADVAPI32.DLL, CRYPT32.DLL,
// MSI.DLL, MSVFW32.DLL, SECUR32.DLL or else SECURITY.DLL, VERSION.DLL,
// WININET.DLL, WINTRUST.DLL, WSOCK32.DLL, and COMCTL32.DLL for the root)
// are loaded through the adapter's LoadSystemLibrary, from the system
// folder only, and the core never sees their entry points.

#include "os/file_version.h"
#include "os/files.h"
#include "os/installer_database.h"
#include "os/os_types.h"
#include "os/platform_constants.h"
#include "os/processes.h"
#include "os/registry.h"
#include "os/system.h"
#include "os/user_interface.h"

namespace vexa {

// The role with the most methods comes first: it shares the object's own
// virtual table, so its calls need no adjustment and no thunks, which keeps
// the stub small.
class Os : public UserInterface,
           public Files,
           public Registry,
           public Processes,
           public System,
           public InstallerDatabase,
           public FileVersions {
protected:
    ~Os() = default;
};

}  // namespace vexa
