// The exported CRC-32 accumulator over the run's one CRC state.

#include "root/exports_win.h"

extern "C" uint32_t __stdcall UpdateCRC(const void* data, uint32_t length) {
    if (!vexa::root::exported.crc) return 0;
    return vexa::UpdateCRC(*vexa::root::exported.crc, data, length);
}
