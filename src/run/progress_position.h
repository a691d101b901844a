#pragma once
// The progress bar position (0 to 100 for a count within its total) of a
// stream copy or a download: done * 10 / (total / 10), divisor first, with
// truncating division. Computed in 64 bits so that totals above 214,748,364
// bytes do not overflow; below that it equals the 32-bit result.

#include <cstdint>

namespace vexa {

inline int progressPosition(int64_t done, int64_t total) {
    int64_t divisor = total / 10;
    if (divisor <= 0) return 0;
    return static_cast<int>((done * 10) / divisor);
}

}  // namespace vexa
