#pragma once
// Sharing a transfer's progress units out over its body bytes.

#include <cstdint>

#include "net/transfer_state.h"

namespace vexa::net {

// The units earned by a block of n bytes of a transfer that still expects
// bytesLeft bytes worth unitsLeft units; moves both figures on. Integer
// arithmetic, exact in 32 bits (progress.cpp). Nothing once bytesLeft has
// reached 0 (or is negative, as in a post).
int32_t takeProgress(int32_t n, int32_t& bytesLeft, int32_t& unitsLeft);

// Adds the units of a block of n received bytes to the caller's counter.
void addProgress(TransferState& transfer, int32_t n);

// Adds whatever is left when a transfer ends well, so the counter grows by
// exactly the units of the call.
void addRemainingUnits(TransferState& transfer);

}  // namespace vexa::net
