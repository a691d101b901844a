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
    while (!client.net.waitForWorker(kWorkerSliceMilliseconds)) {
        while (client.net.dispatchWindowMessage(transfer.notifyWindow)) {
        }
        if (cancelRequested(transfer)) return false;
        if (client.net.tickCount() - started >= deadline) {
            failTransfer(transfer, kStatusTimedOut);
            return false;
        }
    }
    return true;
}

}  // namespace vexa::net
