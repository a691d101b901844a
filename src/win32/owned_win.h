#pragma once
// Move-only owners of the adapter's own Win32 handles: each closes its
// handle when it goes out of scope, so that no early return of a method
// leaks one. The core's owners (os/owned.h) close through the seam instead.

#include <windows.h>

namespace vexa::win32 {

template <typename Traits>
class Owned {
public:
    using Handle = typename Traits::Handle;

    Owned() = default;
    explicit Owned(Handle handle) : handle_(handle) {}
    Owned(Owned&& other) : handle_(other.release()) {}
    Owned& operator=(Owned&& other) {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    explicit operator bool() const { return handle_ != Traits::none(); }
    Handle get() const { return handle_; }
    // Gives the handle up without closing it.
    Handle release() {
        Handle handle = handle_;
        handle_ = Traits::none();
        return handle;
    }
    void reset() {
        if (handle_ != Traits::none()) Traits::close(handle_);
        handle_ = Traits::none();
    }

private:
    Handle handle_ = Traits::none();
};

struct HandleTraits {
    using Handle = HANDLE;
    static HANDLE none() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE file) { CloseHandle(file); }
};
struct KeyTraits {
    using Handle = HKEY;
    static HKEY none() { return nullptr; }
    static void close(HKEY key) { RegCloseKey(key); }
};
struct LibraryTraits {
    using Handle = HMODULE;
    static HMODULE none() { return nullptr; }
    static void close(HMODULE library) { FreeLibrary(library); }
};

using OwnedHandle = Owned<HandleTraits>;      // a file (CreateFileA) or another kernel object
using OwnedKey = Owned<KeyTraits>;            // an opened or created registry key
using OwnedLibrary = Owned<LibraryTraits>;    // a loaded DLL

}  // namespace vexa::win32
