/*
 * Sums the received bytes over a stretch and compares the sum with the limit once the stretch has
 * run its time. Callers supply the tick count, and the totals live in the transfer.
 */
#include "net/low_speed.h"

#include "net/diagnostic_text.h"

namespace vexa::net {

void countLowSpeedBytes(TransferState& transfer, uint32_t bytes, uint32_t now) {
    if (!transfer.windowOpen) {
        transfer.windowOpen = true;
        transfer.windowStart = now;
    }
    transfer.windowBytes += bytes;
}

bool lowSpeedLimitPassed(TransferState& transfer, uint32_t now) {
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps to 0.
    uint32_t elapsed = now - transfer.windowStart;
    if (!transfer.windowOpen || elapsed < transfer.lowSpeedWindow) return false;
    if (transfer.windowBytes < elapsed * kLowSpeedBytesPerMillisecond) {
        if (transfer.status >= 0) {
            transfer.status = kStatusTimedOut;
            writeDiagnostic(transfer, "Timeout=slow\r\n");
        }
        return true;
    }
    transfer.windowStart = now;
    transfer.windowBytes = 0;
    return false;
}

}  // namespace vexa::net
