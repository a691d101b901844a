// The exported CRC-32 accumulator over the run's one CRC state.

#include "root/exports_win.h"
#include "root/launch_state_win.h"
#include "format/crc32.h"

extern "C" uint32_t __stdcall UpdateCRC(const void* data, uint32_t length) {
    if (!vexa::g_launchState) return 0;
    return vexa::UpdateCRC(vexa::g_launchState->crc, data, length);
}
