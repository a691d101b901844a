#pragma once
// Move-only owners of the handles that the seam's roles give out: an open
// file, a file held against changes, an open registry key, a started
// process, a window, a font, the video library, a socket, an internet handle. Each gives its
// handle back to the role that made it when it goes out of scope, so that no
// early return leaks one. No heap, no exceptions: an owner is a role pointer
// and a handle.
//
//     OwnedFile file(os, os.openForReading(path));
//     if (!file) return false;
//     os.readFile(file.get(), buffer, size);      // closed at the end of the scope

#include "os/files.h"
#include "os/net_os.h"
#include "os/processes.h"
#include "os/registry.h"
#include "os/user_interface.h"

namespace vexa {

template <typename Role, typename Handle, Handle kNone, void (Role::*kClose)(Handle)>
class Owned {
public:
    Owned() = default;
    Owned(Role& role, Handle handle) : role_(&role), handle_(handle) {}
    Owned(Owned&& other) : role_(other.role_), handle_(other.release()) {}
    Owned& operator=(Owned&& other) {
        if (this != &other) {
            reset();
            role_ = other.role_;
            handle_ = other.release();
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    explicit operator bool() const { return handle_ != kNone; }
    Handle get() const { return handle_; }
    // Gives the handle up without closing it: its new owner closes it.
    Handle release() {
        Handle handle = handle_;
        handle_ = kNone;
        return handle;
    }
    // Out of line: inlined at every owner's end it costs the stub more than
    // the call does.
    __attribute__((noinline)) void reset() {
        if (handle_ != kNone) (role_->*kClose)(handle_);
        handle_ = kNone;
    }
    // Gives the handle it held back and owns handle, which role made.
    void reset(Role& role, Handle handle) {
        reset();
        role_ = &role;
        handle_ = handle;
    }

private:
    Role* role_ = nullptr;
    Handle handle_ = kNone;
};

using OwnedFile = Owned<Files, FileHandle, kNoFile, &Files::closeFile>;
using OwnedFileLock = Owned<Files, FileLockHandle, nullptr, &Files::unlockFile>;
using OwnedRegistryKey = Owned<Registry, RegistryKeyHandle, nullptr, &Registry::closeRegistryKey>;
using OwnedProcess = Owned<Processes, ProcessHandle, nullptr, &Processes::closeProcess>;
using OwnedWindow = Owned<UserInterface, WindowHandle, nullptr, &UserInterface::destroyWindow>;
using OwnedFont = Owned<UserInterface, FontHandle, nullptr, &UserInterface::deleteFont>;
using OwnedVideoLibrary = Owned<UserInterface, LibraryHandle, nullptr, &UserInterface::closeVideoLibrary>;
using OwnedSocket = Owned<NetOs, SocketHandle, kNoSocket, &NetOs::closeSocket>;
using OwnedInternetHandle = Owned<NetOs, InternetHandle, nullptr, &NetOs::internetCloseHandle>;

}  // namespace vexa
