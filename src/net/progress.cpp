#include "net/progress.h"

namespace vexa::net {

namespace {

// The counter is the caller's; wrap rather than overflow if it is abused.
void addToCounter(int32_t* counter, int32_t units) {
    if (counter != nullptr) *counter = int32_t(uint32_t(*counter) + uint32_t(units));
}

// factor * units / bytes, truncated toward zero as the 64-bit quotient is,
// in 32-bit arithmetic: a 64-bit division would bring the compiler's 64-bit
// division routine into the stub. The caller's factor is m / step, below 200
// and at most bytes (as m <= bytes), so the quotient is at most |units|.
// With |units| = whole * bytes + rest, each of the factor's terms adds whole
// to the quotient and rest to a remainder that carries into the quotient
// whenever it reaches bytes; remainder and rest stay below bytes < 2^31, so
// their sum cannot wrap.
int32_t scaledShare(uint32_t factor, int32_t units, uint32_t bytes) {
    uint32_t magnitude = units < 0 ? 0u - uint32_t(units) : uint32_t(units);
    uint32_t whole = magnitude / bytes;
    uint32_t rest = magnitude % bytes;
    uint32_t quotient = 0;
    uint32_t remainder = 0;
    for (uint32_t i = 0; i < factor; ++i) {
        quotient += whole;
        remainder += rest;
        if (remainder >= bytes) {
            remainder -= bytes;
            ++quotient;
        }
    }
    return int32_t(units < 0 ? 0u - quotient : quotient);
}

}  // namespace

int32_t takeProgress(int32_t n, int32_t& bytesLeft, int32_t& unitsLeft) {
    if (bytesLeft <= 0 || n <= 0) return 0;
    int32_t m = n < bytesLeft ? n : bytesLeft;
    int32_t step = m / 100;
    if (step == 0) step = 1;
    // share * step is at most m * |unitsLeft| / bytesLeft <= |unitsLeft| in size.
    int32_t increment = scaledShare(uint32_t(m / step), unitsLeft, uint32_t(bytesLeft)) * step;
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
