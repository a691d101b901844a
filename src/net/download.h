#pragma once
// The download client: fetch one URL into a file, or post a form, over the
// system internet library when it is present and else over the client's own
// HTTP/1.0 engine on WinSock, with the proxies found once per process.
//
// Portable entry for the launcher (the runtime installation):
//
//     DownloadRequest request;
//     request.cancelFlag = &run.cancelled;         // read, never written
//     request.url = url;
//     request.target = path;                        // the output file
//     request.notifyWindow = progressWindow;        // see below
//     request.progressCounter = &progress.downloadDone; // only ever added to
//     request.expectedSize = size;                  // 0 when unknown
//     request.progressUnits = size;                 // units added over the call
//     int32_t status = download(client, request);   // negative: failed
//
// `client` is the process's one DownloadClient. On Windows it is the record
// behind the exported t1/t2 (exportedDownloadClient() in
// src/root/download_exports_win.cpp), so that socket events passed to t2
// reach the same transfer. The window procedure of notifyWindow must pass
// every message 1025 (kSocketEventMessage) to t2, or to handleSocketEvent()
// with the same client. The call dispatches that window's messages while it
// works; a handler that runs then may set the cancel flag but must not start
// another download. Make one call with url == nullptr last: it releases the
// internet handle and WinSock.
//
// What a server may send is bounded (net/body_limit.h): the declared
// Content-Length exactly, else expectedSize plus a margin. Every wait is
// bounded too (kConnectDeadlineMilliseconds, kSilenceDeadlineMilliseconds in
// net/transfer_state.h): a server that accepts and stays silent ends the call
// with kStatusTimedOut and the line "Timeout=..." in the diagnostic text, and
// so does one that trickles below the low-speed limit (kLowSpeedBytesPerMillisecond
// over stretches of the silence deadline, "Timeout=slow"). The environment variable
// VEXA_TEST_NET_DEADLINE_MS, read once at the client's first call, shortens
// both deadlines and the low-speed stretch for test runs; it never lengthens
// them.

#include <cstdint>

#include "net/transfer_state.h"
#include "os/files.h"
#include "os/net_os.h"
#include "os/processes.h"
#include "os/registry.h"

namespace vexa::net {

struct DownloadRequest {
    const int32_t* cancelFlag = nullptr;   // nonzero: stop; valid in every call but the cleanup call
    const char* url = nullptr;             // null: cleanup call
    // expectedSize >= 0: the output file; null selects "C:\~KVHTTP1.TMP" and
    // diagnostic mode. expectedSize < 0: the text to post (never null).
    const char* target = nullptr;
    WindowHandle notifyWindow = nullptr;
    int32_t* progressCounter = nullptr;
    int32_t expectedSize = 0;
    int32_t progressUnits = 0;
    uint16_t dosDate = 0;                  // last-write time of the file; 0: none
    uint16_t dosTime = 0;
    // Diagnostic lines "name=value\r\n"; at least 1,913 bytes in diagnostic
    // mode. Otherwise may be null; when given, at least 251 bytes, and it
    // receives "\r\n\r\n" and the status line of a failed server answer.
    char* diagnosticText = nullptr;
    // A quiet run: no window may be shown. A proxy that asks the internet
    // library for a password then fails that path instead of opening the
    // library's password dialog, and the socket engine tries with the
    // configured proxy credentials.
    bool quiet = false;
};

// Holds the roles it calls: the output file, the test deadline's variable,
// and the proxy settings in the registry and the INI files.
struct DownloadClient {
    // Out of line: inlined where the client is built in static storage, each
    // field's first value would be a store to an absolute address.
    DownloadClient(Files& files, Processes& processes, Registry& registry, NetOs& netOs);
    // Over anything that plays the three roles (the platform, a fake).
    template <typename Platform>
    DownloadClient(Platform& platform, NetOs& netOs) : DownloadClient(platform, platform, platform, netOs) {}
    Files& files;
    Processes& processes;
    Registry& registry;
    NetOs& net;
    // The transfer first: its fields are the ones the engine touches on
    // every event, and near the start of the record they take the short
    // form of an address in the stub's code.
    TransferState transfer;
    ProxySettings proxy;
};

constexpr const char* kDiagnosticFile = "C:\\~KVHTTP1.TMP";

// One call of the client (see DownloadStatus); the cleanup call returns the
// WinSock clean-up result (0, or -1 when WinSock was never started).
int32_t download(DownloadClient& client, const DownloadRequest& request);

// The route of the client's last transfer, for a log line: "system internet
// library", "sockets, direct" or "sockets, HTTP proxy host:port" (or SOCKS).
void describeRoute(const DownloadClient& client, char* buffer, size_t capacity);

// Closes the call's output file. A failed download's file is deleted, so it
// leaves neither a partial file, a server's error page nor a full disk behind
// (diagnostic mode keeps its file after a refusal, with nothing in it).
void closeOutputFile(DownloadClient& client);

// The socket event handler behind t2: handles message 1025, ignores every
// other message; returns 0.
int32_t handleSocketEvent(DownloadClient& client, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace vexa::net
