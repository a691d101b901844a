#include "net/worker_call.h"

#include "net/diagnostic_text.h"

namespace vexa::net {

namespace {

// How long the wait sleeps at most before it looks at the cancel flag and the
// deadline again; messages and the worker's end wake it at once.
constexpr uint32_t kWorkerSliceMilliseconds = 20;

}  // namespace

bool runOnWorker(DownloadClient& client, void (*work)(void*), void* context, uint32_t deadline) {
    TransferState& transfer = client.transfer;
    if (!client.net.startWorker(work, context)) {
        work(context);
        return true;
    }
    uint32_t started = client.net.tickCount();
    for (;;) {
        bool ended = client.net.waitForWorker(kWorkerSliceMilliseconds);
        // Also after a call that ended at once: a fast transfer of many
        // blocks must not starve the window.
        while (client.net.dispatchWindowMessage(transfer.notifyWindow)) {
        }
        if (ended) return true;
        if (cancelRequested(transfer)) return false;
        if (client.net.tickCount() - started >= deadline) {
            failTransfer(transfer, kStatusTimedOut);
            return false;
        }
    }
}

}  // namespace vexa::net
