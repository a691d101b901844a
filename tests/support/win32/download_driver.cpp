// Drives the download client's exported t1 the way a caller does: a window
// whose procedure passes the socket event message on to t2, a cancel flag, a progress
// counter. One call per run, then the cleanup call; the results go to a file
// as name=value lines (wine's helper processes keep pipes open).
//
//   download_driver.exe --out result.txt [--url URL] [--target PATH | --diagnostic]
//       [--post TEXT] [--size N] [--units N] [--cancel-after BYTES]
//       [--dos-date N --dos-time N]
// In --post, "\r" and "\n" are written as the two characters backslash, letter.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "root/exports_win.h"
#include "win32/win32_os.h"

namespace {

using vexa::kSocketEventMessage;
constexpr UINT_PTR kCancelTimer = 1;

int32_t cancelFlag = 0;
int32_t progressCounter = 0;
// A negative value means no limit was given. Zero is a real limit: progressCounter starts at 0, so
// the first check already sets cancelFlag.
long long cancelAfter = -1;
int socketEvents = 0;

// Runs only from the window procedure, and main has no message loop of its own, so a limit takes
// effect only if messages are dispatched while t1 runs. The flag is never cleared again.
void checkCancel() {
    if (cancelAfter >= 0 && progressCounter >= cancelAfter) cancelFlag = 1;
}

LRESULT CALLBACK DriverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSocketEventMessage) {
        ++socketEvents;
        // The message goes to t2 before the check, so any progress made inside t2 already counts
        // towards the limit.
        t2(message, wParam, lParam);
        checkCancel();
        return 0;
    }
    if (message == WM_TIMER) {
        checkCancel();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND createNotifyWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DriverWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VexaDownloadDriver";
    RegisterClassA(&windowClass);
    return CreateWindowA("VexaDownloadDriver", "Vexa download driver", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// Turns the typed characters a\r\n into a, CR, LF. A backslash before any other letter, or at the
// end of the text, is kept as it is.
std::string unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'r') { out += '\r'; ++p; }
        else if (p[0] == '\\' && p[1] == 'n') { out += '\n'; ++p; }
        else out += *p;
    }
    return out;
}

// Keeps a text with line breaks on one name=value line. Backslashes are doubled so that a real
// line break and a literal backslash-n stay distinguishable.
std::string escape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') out += "\\r";
        else if (*p == '\n') out += "\\n";
        else if (*p == '\\') out += "\\\\";
        else out += *p;
    }
    return out;
}

// FILETIME counts 100-nanosecond units split over two halves; 15,000,000 of them give 1.5 seconds.
double seconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return double(value.QuadPart) / 1e7;
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = nullptr;
    const char* url = nullptr;
    const char* target = nullptr;
    std::string postText;
    bool post = false;
    // units starts at -1 so that an explicit --units 0 is not mistaken for a missing option.
    long size = 0, units = -1;
    unsigned long dosDate = 0, dosTime = 0;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // An option at the end of the line gets an empty value; the extra ++i then simply ends the
        // loop.
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--out") out = value, ++i;
        else if (option == "--url") url = value, ++i;
        else if (option == "--target") target = value, ++i;
        else if (option == "--diagnostic") target = nullptr;
        else if (option == "--post") post = true, postText = unescape(value), ++i;
        else if (option == "--size") size = std::strtol(value, nullptr, 10), ++i;
        else if (option == "--units") units = std::strtol(value, nullptr, 10), ++i;
        else if (option == "--cancel-after") cancelAfter = std::strtoll(value, nullptr, 10), ++i;
        else if (option == "--dos-date") dosDate = std::strtoul(value, nullptr, 0), ++i;
        else if (option == "--dos-time") dosTime = std::strtoul(value, nullptr, 0), ++i;
    }
    if (out == nullptr) return 2;
    if (units < 0) units = size;

    // Static, because exported keeps a plain pointer to it; it is set before the first t1 call.
    static vexa::Win32Os platform{vexa::WindowProcedures{}};
    vexa::root::exported.platform = &platform;

    HWND window = createNotifyWindow();
    // Rechecks the limit about every 10 ms, even when no socket event arrives.
    SetTimer(window, kCancelTimer, 10, nullptr);
    static char diagnostic[4096];
    std::memset(diagnostic, 0, sizeof diagnostic);

    DWORD started = GetTickCount();
    // The third argument has two roles: the text to post, or the target path, null for
    // --diagnostic. A size of -1 goes with post text, so --post x --size 500 passes -1 as size and
    // 500 as units.
    int32_t status = t1(&cancelFlag, url, post ? postText.c_str() : target, window, &progressCounter,
                        post ? -1 : int32_t(size), int32_t(units), dosDate, dosTime, diagnostic);
    // Unsigned subtraction stays right across a tick counter wrap. Cleanup time is left out here
    // but is part of cpu_seconds, which covers the whole process.
    DWORD elapsed = GetTickCount() - started;
    int32_t cleanup = t1(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr);

    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    FILE* result = std::fopen(out, "wb");
    if (!result) return 3;
    std::fprintf(result, "status=%ld\ncounter=%ld\ncancelled=%ld\ncleanup=%ld\nevents=%d\n", long(status),
                 long(progressCounter), long(cancelFlag), long(cleanup), socketEvents);
    std::fprintf(result, "elapsed_ms=%lu\ncpu_seconds=%.3f\n", static_cast<unsigned long>(elapsed),
                 seconds(kernel) + seconds(user));
    std::fprintf(result, "diagnostic=%s\n", escape(diagnostic).c_str());
    std::fclose(result);
    DestroyWindow(window);
    return 0;
}
