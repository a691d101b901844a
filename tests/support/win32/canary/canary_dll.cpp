// A planted-DLL canary: any process that loads it leaves a ".loaded" marker.
#include "canary_marker.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) LeaveCanaryMarker(instance, ".loaded");
    return TRUE;
}
