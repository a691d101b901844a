#pragma once
// The system DLLs that the launcher loads at run time (VERSION.DLL, MSI.DLL,
// WININET.DLL, MSVFW32.DLL, WINTRUST.DLL): not imported, because older
// systems lack some of them and the launcher goes on without them.

#include "os/win32/owned_win.h"

namespace vexa::win32 {

// Loads a DLL from the system folder only, never from the launcher's or the
// current folder; null when it is missing. Wrap it in an OwnedLibrary where
// it is freed again.
HMODULE LoadSystemLibrary(const char* name);

// An entry point of a loaded library as the call type the system declares;
// null when the library does not export it.
template <typename Call>
Call LibraryEntry(HMODULE library, const char* name) {
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace vexa::win32
