#pragma once
// The low-speed limit of both download paths (kLowSpeedBytesPerMillisecond over
// stretches of lowSpeedWindow, transfer_state.h): a server that trickles
// bytes just often enough to beat the silence deadline still ends the call.

#include <cstdint>

#include "net/transfer_state.h"

namespace vexa::net {

// A new connection or library request: the first stretch begins with its
// first byte (the wait for that byte is the silence deadline's).
inline void resetLowSpeedWindow(TransferState& transfer) {
    transfer.windowOpen = false;
    transfer.windowBytes = 0;
}

void countLowSpeedBytes(TransferState& transfer, uint32_t bytes, uint32_t now);

// At the end of a stretch: true, with the transfer failed ("Timeout=slow"),
// when it brought less than the limit; else the next stretch begins.
bool lowSpeedLimitPassed(TransferState& transfer, uint32_t now);

}  // namespace vexa::net
