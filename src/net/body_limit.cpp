#include "net/body_limit.h"

namespace vexa::net {

BodyLimit bodyLimitFor(int32_t expectedSize) {
    BodyLimit limit;
    limit.allowed = kBodyCeiling;
    if (expectedSize > 0) {
        int64_t margin = expectedSize / 4 > kUnannouncedBodyMargin ? expectedSize / 4 : kUnannouncedBodyMargin;
        if (expectedSize + margin < kBodyCeiling) limit.allowed = expectedSize + margin;
    }
    return limit;
}

bool declareBodyLength(BodyLimit& limit, int64_t length) {
    if (length > limit.allowed) return false;
    limit.declared = length;
    return true;
}

BodyVerdict takeBody(BodyLimit& limit, int32_t n, int32_t* take) {
    int64_t end = limit.declared >= 0 ? limit.declared : limit.allowed;
    int64_t room = end - limit.received;
    *take = n <= room ? n : int32_t(room);
    limit.received += *take;
    if (limit.received == limit.declared) return BodyVerdict::Complete;
    return n <= room ? BodyVerdict::More : BodyVerdict::TooLong;
}

}  // namespace vexa::net
