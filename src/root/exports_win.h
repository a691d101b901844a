#pragma once
// The launcher's exported entry points besides the dialog procedures. They
// use the standard calling convention; setup.def gives them their exact
// export names (_UpdateCRC@8, _t1@40, _t2@12).

#include <cstdint>

#include <windows.h>

// data null: resets the accumulator and returns 0; otherwise feeds length
// bytes and returns the CRC-32 of everything fed since the last reset.
extern "C" uint32_t __stdcall UpdateCRC(const void* data, uint32_t length);

// The download client's socket event handler (kSocketEventMessage); returns 0.
extern "C" int32_t __stdcall t2(uint32_t message, uintptr_t wParam, intptr_t lParam);

// The dialog procedures of the launcher's templates, exported by name.
extern "C" INT_PTR CALLBACK ProgressDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK PasswordDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK LanguageDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
