#pragma once
// The launcher's exported entry points besides the dialog procedures, and
// the one record they reach. They are called by name, by the system or by
// other code, and get no pointer of ours: WinMain fills the record before
// the run starts. They use the standard calling convention; setup.def gives
// them their exact export names (_UpdateCRC@8, _t1@40, _t2@12).

#include <cstdint>

#include <windows.h>

#include "format/crc32.h"
#include "net/download.h"
#include "os/os.h"

namespace vexa::root {

// What t1, t2 and UpdateCRC reach: the platform, the process's one download
// client (built over it at the first download) and the run's CRC state.
// Zero-filled until WinMain sets it: before, every export does nothing.
struct ExportedRecord {
    Os* platform;
    CrcState* crc;
    net::DownloadClient* downloadClient;
};
extern ExportedRecord exported;

// The process's one client; the first call builds it over the platform.
net::DownloadClient& exportedDownloadClient();

}  // namespace vexa::root

// data null: resets the accumulator and returns 0; otherwise feeds length
// bytes and returns the CRC-32 of everything fed since the last reset.
extern "C" uint32_t __stdcall UpdateCRC(const void* data, uint32_t length);

// Fetches or posts one URL (see net/download.h for the arguments); exported as _t1@40.
extern "C" int32_t __stdcall t1(int32_t* cancelFlag, const char* url, const char* target, HWND notifyWindow,
                                int32_t* progressCounter, int32_t expectedSize, int32_t progressUnits,
                                uint32_t dosDate, uint32_t dosTime, char* diagnosticText);

// The download client's socket event handler (kSocketEventMessage); returns 0.
extern "C" int32_t __stdcall t2(uint32_t message, uintptr_t wParam, intptr_t lParam);

// The dialog procedures of the launcher's templates, exported by name. Each
// keeps the DialogEvents that came as its creation parameter and forwards
// to them (dialog_events_win.h).
extern "C" INT_PTR CALLBACK ProgressDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK PasswordDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK LanguageDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
