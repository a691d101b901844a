/*
 * Hands out progress units in proportion to received bytes; the remaining bytes and units are kept
 * between blocks, so what rounding drops stays available to later ones.
 */
#include "net/progress.h"

namespace vexa::net {

namespace {

// The counter is the caller's; wrap rather than overflow if it is abused.
void addToCounter(int32_t* counter, int32_t units) {
    if (counter != nullptr) *counter = int32_t(uint32_t(*counter) + uint32_t(units));
}

}  // namespace

int32_t takeProgress(int32_t n, int32_t& bytesLeft, int32_t& unitsLeft) {
    if (bytesLeft <= 0 || n <= 0) return 0;
    int32_t m = n < bytesLeft ? n : bytesLeft;
    // Units come in multiples of step: 1,999 of 1,999 bytes worth 1,999 units give step 19, share
    // 105 and increment 1,995, leaving 4 for addRemainingUnits.
    int32_t step = m / 100;
    if (step == 0) step = 1;
    int64_t share = int64_t(m / step) * unitsLeft / bytesLeft;
    int32_t increment = int32_t(share * step);
    bytesLeft -= m;
    unitsLeft -= increment;
    return increment;
}

void addProgress(TransferState& transfer, int32_t n) {
    addToCounter(transfer.progressCounter, takeProgress(n, transfer.bytesLeft, transfer.unitsLeft));
}

void addRemainingUnits(TransferState& transfer) {
    addToCounter(transfer.progressCounter, transfer.unitsLeft);
    transfer.unitsLeft = 0;
}

}  // namespace vexa::net
