#include "net/diagnostic_text.h"

#include <cstdarg>
#include <cstdio>

namespace vexa::net {

void beginDiagnosticText(TransferState& transfer, char* text, bool diagnosticMode) {
    transfer.diagnosticMode = diagnosticMode;
    transfer.textCursor = text;
    // The mode alone decides how many bytes the buffer is taken to hold, so the caller must pass
    // one of at least that capacity.
    transfer.textEnd = text ? text + (diagnosticMode ? kDiagnosticCapacity : kServerErrorCapacity) : nullptr;
}

void endDiagnosticText(TransferState& transfer) {
    // A null cursor makes the room 0, so a write after the end of the call no longer reaches the
    // caller's buffer.
    transfer.textCursor = nullptr;
    transfer.textEnd = nullptr;
}

size_t diagnosticRoom(const TransferState& transfer) {
    if (transfer.textCursor == nullptr || transfer.textCursor >= transfer.textEnd) return 0;
    return size_t(transfer.textEnd - transfer.textCursor);
}

void writeDiagnostic(TransferState& transfer, const char* text) {
    size_t room = diagnosticRoom(transfer);
    if (room == 0) return;
    transfer.textCursor += copyText(transfer.textCursor, room, text);
}

// One formatting call for every line with a value in it, rather than a
// buffer and a format call at each.
void writeDiagnosticLine(TransferState& transfer, const char* format, ...) {
    char line[kDiagnosticLineSize];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    writeDiagnostic(transfer, line);
}

// The line of each failure that the client names itself.
const char* failureLine(int32_t status, bool connecting) {
    switch (status) {
    case kStatusWriteFailed: return "WriteError=1\r\n";
    case kStatusBodyCut: return "BodyLength=short\r\n";
    case kStatusBodyTooLong: return "BodyLength=long\r\n";
    case kStatusBadLength: return "BodyLength=invalid\r\n";
    case kStatusTooSlow: return "Timeout=slow\r\n";
    case kStatusTimedOut: return connecting ? "Timeout=connect\r\n" : "Timeout=receive\r\n";
    default: return "ReadError=1\r\n";
    }
}

bool failTransferWith(TransferState& transfer, int32_t status, const char* line) {
    if (transfer.status >= 0) {
        transfer.status = status;
        writeDiagnostic(transfer, line);
    }
    return false;
}

void failTransfer(TransferState& transfer, int32_t status) {
    failTransferWith(transfer, status, failureLine(status, transfer.connecting));
}

void writeProxyReport(TransferState& transfer, const ProxySettings& proxy) {
    writeDiagnosticLine(transfer, "ProxyServer=%s\r\nProxyIgnore=%s\r\nProxyPort=%d\r\nProxyType=%s\r\n",
                        proxy.proxyHost.c_str(), proxy.bypassList.c_str(), int(proxy.proxyPort),
                        proxy.socksProxy ? "SOCKS" : "CERN");
}

}  // namespace vexa::net
