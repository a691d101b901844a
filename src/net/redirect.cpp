#include "net/redirect.h"

#include "net/diagnostic_text.h"
#include "net/request_url.h"

namespace vexa::net {

bool takeRedirectHop(TransferState& transfer, const char* url) {
    if (transfer.redirects == kRedirectLimit)
        return failTransferWith(transfer, kStatusRedirectRefused, "Redirect=too many\r\n");
    char next[kRedirectUrlSize];
    if (!resolveLocation(url, transfer.location, next, sizeof next))
        return failTransferWith(transfer, kStatusRedirectRefused, "Redirect=location\r\n");
    if (isSecureUrl(url) && !isSecureUrl(next))
        return failTransferWith(transfer, kStatusRedirectRefused, "Redirect=https to http\r\n");
    copyText(transfer.redirectUrl, sizeof transfer.redirectUrl, next);
    ++transfer.redirects;
    return true;
}

}  // namespace vexa::net
