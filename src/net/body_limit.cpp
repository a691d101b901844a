/*
 * Counts body bytes against the declared length or, without one, against an allowance derived from
 * the configured size.
 */
#include "net/body_limit.h"

namespace vexa::net {

BodyLimit bodyLimitFor(int32_t expectedSize) {
    BodyLimit limit;
    limit.allowed = kBodyCeiling;
    if (expectedSize > 0) {
        int32_t margin = expectedSize / 4 > kUnannouncedBodyMargin ? expectedSize / 4 : kUnannouncedBodyMargin;
        // 100,000 expected bytes allow 165,536; where the sum would pass the ceiling and overflow,
        // the ceiling stays.
        if (expectedSize < kBodyCeiling - margin) limit.allowed = expectedSize + margin;
    }
    return limit;
}

bool declareBodyLength(BodyLimit& limit, uint32_t length) {
    if (length > uint32_t(kBodyCeiling)) return false;
    limit.declared = int32_t(length);
    return true;
}

BodyVerdict takeBody(BodyLimit& limit, int32_t n, int32_t* take) {
    int32_t room = (limit.declared >= 0 ? limit.declared : limit.allowed) - limit.received;
    *take = n <= room ? n : room;
    limit.received += *take;
    // Without a declared length this stays false, because declared is then -1.
    if (limit.received == limit.declared) return BodyVerdict::Complete;
    return n <= room ? BodyVerdict::More : BodyVerdict::TooLong;
}

}  // namespace vexa::net
