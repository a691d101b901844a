#pragma once
// Lines written into the caller's diagnostic buffer, never past the bytes its
// contract promises.

#include "net/transfer_state.h"

namespace vexa::net {

// Points the cursor at text (which may be null) for one call.
void beginDiagnosticText(TransferState& transfer, char* text, bool diagnosticMode);
void endDiagnosticText(TransferState& transfer);

// Bytes that may still be written at the cursor, terminator included.
size_t diagnosticRoom(const TransferState& transfer);

// Writes text at the cursor (cut to the room left) and moves the cursor past it.
void writeDiagnostic(TransferState& transfer, const char* text);
// The same with the text that format gives (at most kDiagnosticLineSize - 1
// bytes of it, more than the longest line the client writes).
constexpr size_t kDiagnosticLineSize = 1400;
__attribute__((format(printf, 2, 3))) void writeDiagnosticLine(TransferState& transfer, const char* format, ...);

// Records the first failure of a transfer (write, body length, time-out, a
// library read) with its line "name=value\r\n", which the launcher shows
// with its Internet message; a later failure is dropped.
void failTransfer(TransferState& transfer, int32_t status);
// The line of an answer that never came (one text for the engine and the call).
inline constexpr char kNoAnswerLine[] = "Answer=none\r\n";
// The same with the line that names the cause; returns false.
bool failTransferWith(TransferState& transfer, int32_t status, const char* line);

// "ProxyServer=...\r\nProxyIgnore=...\r\nProxyPort=...\r\nProxyType=...\r\n"
void writeProxyReport(TransferState& transfer, const ProxySettings& proxy);

}  // namespace vexa::net
