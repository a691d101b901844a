#pragma once
// The system DLLs that the launcher loads at run time rather than imports:
// VERSION.DLL, MSI.DLL, WININET.DLL, MSVFW32.DLL and WINTRUST.DLL, which
// older systems lack (the launcher goes on without them), and COMCTL32.DLL
// and WSOCK32.DLL, which the system does not protect: an import of either is
// resolved from the launcher's own folder first, before its first
// instruction, so a copy planted beside it would run inside it.

#include "win32/owned_win.h"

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

// Loads a system library and looks up `count` named entry points into
// `entries`; false when the library or one of them is missing. The library
// stays loaded for the rest of the process.
bool BindSystemLibrary(const char* name, const char* const* entryNames, FARPROC* entries, int count);

// A table of entry points bound on first use: one load attempt per process.
template <int Count>
struct BoundLibrary {
    bool bindTried = false;
    bool complete = false;
    FARPROC entry[Count] = {};

    bool bind(const char* name, const char* const (&entryNames)[Count]) {
        if (!bindTried) {
            bindTried = true;
            complete = BindSystemLibrary(name, entryNames, entry, Count);
        }
        return complete;
    }
    template <typename Call>
    Call as(int which) const {
        return reinterpret_cast<Call>(reinterpret_cast<void*>(entry[which]));
    }
};

}  // namespace vexa::win32
