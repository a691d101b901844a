// Each method is one or a few WinSock, user or internet library calls; the
// results go back as the system gives them.

#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include "win32/net_os_win.h"
#include "win32/system_library_win.h"

namespace vexa {

namespace {

// The internet library's calls, as the system declares them (the library
// itself is loaded at run time, so its header and import library are not used).
using InternetOpenCall = void*(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
using InternetOpenUrlCall = void*(WINAPI*)(void*, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
using InternetReadFileCall = BOOL(WINAPI*)(void*, LPVOID, DWORD, LPDWORD);
using InternetCloseHandleCall = BOOL(WINAPI*)(void*);
using HttpQueryInfoCall = BOOL(WINAPI*)(void*, DWORD, LPVOID, LPDWORD, LPDWORD);
using InternetGetLastResponseInfoCall = BOOL(WINAPI*)(LPDWORD, LPSTR, LPDWORD);
using InternetSetOptionCall = BOOL(WINAPI*)(void*, DWORD, LPVOID, DWORD);
using InternetErrorDlgCall = DWORD(WINAPI*)(HWND, void*, DWORD, DWORD, LPVOID*);

// With the number flag the library writes a 32-bit value instead of text, which is why queryNumber
// can pass the address of a DWORD.
constexpr DWORD kQueryStatusCodeAsNumber = 0x20000013;   // HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER
constexpr DWORD kQueryRawHeaders = 22;                     // HTTP_QUERY_RAW_HEADERS_CRLF

// WININET.DLL's entry points, bound at the first internetAvailable() call.
enum InternetEntry : int {
    // Each value is the position of its name in kInternetEntryNames: kQueryInfo is 4 and picks
    // "HttpQueryInfoA". A new entry must go to the same position in both lists, before the count.
    kOpen,
    kOpenUrl,
    kReadFile,
    kCloseHandle,
    kQueryInfo,
    kLastResponseInfo,
    kSetOption,
    kErrorDialog,
    kInternetEntryCount,
};
// The name tables keep their pointers' own alignment (alignas(4)): GCC gives
// a constant array of 32 bytes or more a 32-byte one otherwise, and the stub's
// code pages pay for the padding in front of it. They are read once, at binding.
alignas(4) constexpr const char* kInternetEntryNames[kInternetEntryCount] = {
    "InternetOpenA",  "InternetOpenUrlA", "InternetReadFile",   "InternetCloseHandle",
    "HttpQueryInfoA", "InternetGetLastResponseInfoA", "InternetSetOptionA", "InternetErrorDlg",
};
win32::BoundLibrary<kInternetEntryCount> wininet;

// Nothing here checks that Call fits the entry. A mismatched pair compiles and then calls the
// function with the wrong signature.
template <typename Call>
Call entryOf(InternetEntry entry) {
    return wininet.as<Call>(entry);
}

// WSOCK32.DLL's entry points (WinSock 1.1), bound at the first startSockets()
// call, which comes before every other socket call. Not imported: the system
// does not protect the name, so an import would be resolved from the
// launcher's folder first.
enum SocketEntry : int {
    // The same pairing by position with kSocketEntryNames: kRecv is 9 and picks "recv".
    kStartup,
    kCleanup,
    kGetLastError,
    kInetAddr,
    kGetHostByName,
    kSocket,
    kAsyncSelect,
    kConnect,
    kSend,
    kRecv,
    kShutdown,
    kSetSockOpt,
    kCloseSocket,
    kSocketEntryCount,
};
// Pointer-aligned, as kInternetEntryNames.
alignas(4) constexpr const char* kSocketEntryNames[kSocketEntryCount] = {
    "WSAStartup", "WSACleanup", "WSAGetLastError", "inet_addr", "gethostbyname", "socket", "WSAAsyncSelect",
    "connect",    "send",       "recv",            "shutdown",  "setsockopt",    "closesocket",
};
win32::BoundLibrary<kSocketEntryCount> winsock;

// WinSock's calls as the header declares them (only their types are used,
// so nothing is imported).
using StartupCall = decltype(&::WSAStartup);
using CleanupCall = decltype(&::WSACleanup);
using GetLastErrorCall = decltype(&::WSAGetLastError);
using InetAddrCall = decltype(&::inet_addr);
using GetHostByNameCall = decltype(&::gethostbyname);
using SocketCall = decltype(&::socket);
using AsyncSelectCall = decltype(&::WSAAsyncSelect);
using ConnectCall = decltype(&::connect);
using SendCall = decltype(&::send);
using RecvCall = decltype(&::recv);
using ShutdownCall = decltype(&::shutdown);
using SetSockOptCall = decltype(&::setsockopt);
using CloseSocketCall = decltype(&::closesocket);

template <typename Call>
Call socketEntry(SocketEntry entry) {
    return winsock.as<Call>(entry);
}

// The TLS provider's calls come through the one function table of
// InitSecurityInterfaceA; the certificate check through crypt32.dll.
PSecurityFunctionTableA sspi;
bool sspiTried;
enum CryptEntry : int {
    kGetChain,
    kVerifyPolicy,
    kFreeChain,
    kFreeCertificate,
    kCryptEntryCount,
};
constexpr const char* kCryptEntryNames[kCryptEntryCount] = {
    "CertGetCertificateChain", "CertVerifyCertificateChainPolicy", "CertFreeCertificateChain",
    "CertFreeCertificateContext",
};
win32::BoundLibrary<kCryptEntryCount> crypt32;

template <typename Call>
Call cryptEntry(CryptEntry entry) {
    return crypt32.as<Call>(entry);
}

PSecurityFunctionTableA loadSecurityInterface(const char* name) {
    HMODULE library = win32::LoadSystemLibrary(name);
    auto init = library ? win32::LibraryEntry<INIT_SECURITY_INTERFACE_A>(library, "InitSecurityInterfaceA") : nullptr;
    return init ? init() : nullptr;
}

CredHandle* credentialsOf(SecureHandle* handle) { return reinterpret_cast<CredHandle*>(handle); }
CtxtHandle* contextOf(SecureHandle* handle) { return reinterpret_cast<CtxtHandle*>(handle); }
SecBuffer* buffersOf(SecureBuffer* buffers) { return reinterpret_cast<SecBuffer*>(buffers); }
static_assert(sizeof(SecureBuffer) == sizeof(SecBuffer) && sizeof(SecureHandle) == sizeof(SecHandle));
static_assert(sizeof(StreamSizes) == sizeof(SecPkgContext_StreamSizes));
static_assert(kChainIsPartial == CERT_TRUST_IS_PARTIAL_CHAIN && kCertChaining == uint32_t(CERT_E_CHAINING));

LPSTR serverAuthUsage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
CERT_CHAIN_PARA serverAuthChain = {sizeof(CERT_CHAIN_PARA), {USAGE_MATCH_TYPE_OR, {1, serverAuthUsage}}};

// The one worker thread, started on first use and kept: under Wine a thread
// start costs several server round trips, and the library path hands every
// block's read to the worker. A call that was given up keeps the worker busy
// until it returns; no new call is taken meanwhile.
struct Worker {
    void (*work)(void*);
    // Must stay valid until work has returned, even when the caller has stopped waiting, because
    // the worker thread still uses it.
    void* context;
    HANDLE thread;
    HANDLE wake;   // auto-reset: a call was handed over
    HANDLE done;   // auto-reset: the call returned
    // Read and written by startWorker and waitForWorker, not by the worker thread, so it has no
    // lock. Those two methods therefore belong on one thread.
    bool busy;     // handed over, and its end not yet seen
};
Worker worker;

// Runs one call per wake signal and has no way out of the loop. The job's fields are read only
// after the wait, when startWorker has finished writing them.
DWORD WINAPI runWorker(void* started) {
    Worker& job = *static_cast<Worker*>(started);
    for (;;) {
        WaitForSingleObject(job.wake, INFINITE);
        job.work(job.context);
        // The event stays signalled until one wait consumes it, so the end of a call that nobody
        // waited for can still be noticed by the next startWorker.
        SetEvent(job.done);
    }
}

// The thread is created last, so a non-null thread implies that both events exist. After a
// failure, the handles already made are kept and the next call tries only what is still absent.
bool workerReady(Worker& job) {
    if (job.thread) return true;
    if (!job.wake) job.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!job.done) job.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (job.wake && job.done) job.thread = CreateThread(nullptr, 0, runWorker, &job, 0, nullptr);
    return job.thread != nullptr;
}

SOCKET socketOf(SocketHandle socket) { return static_cast<SOCKET>(socket); }

class Win32NetOs : public NetOs {
public:
    // Returns 0 on success, otherwise WSAStartup's own error code, or WSASYSNOTREADY when the
    // library could not be bound. The details WSAStartup fills in are dropped.
    int startSockets(uint16_t version) override {
        if (!winsock.bind("WSOCK32.DLL", kSocketEntryNames)) return WSASYSNOTREADY;
        WSADATA data;
        return socketEntry<StartupCall>(kStartup)(version, &data);
    }
    // The download client's cleanup call may come without a start.
    int cleanupSockets() override {
        return winsock.complete ? socketEntry<CleanupCall>(kCleanup)() : WSANOTINITIALISED;
    }
    int lastSocketError() override {
        return winsock.complete ? socketEntry<GetLastErrorCall>(kGetLastError)() : WSANOTINITIALISED;
    }
    uint32_t parseDottedAddress(const char* text) override { return socketEntry<InetAddrCall>(kInetAddr)(text); }
    // Blocks until the name is resolved or fails; 0 means no address. Only the first address is
    // used, and it is copied out because the hostent belongs to WinSock and a later call may
    // overwrite it.
    uint32_t lookupHostAddress(const char* name) override {
        hostent* host = socketEntry<GetHostByNameCall>(kGetHostByName)(name);
        if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) return 0;
        uint32_t address;
        CopyMemory(&address, host->h_addr_list[0], sizeof address);
        return address;
    }
    SocketHandle createStreamSocket() override {
        SOCKET created = socketEntry<SocketCall>(kSocket)(AF_INET, SOCK_STREAM, 0);
        return created == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(created);
    }
    // WSAAsyncSelect also makes the socket non-blocking, so later connects, sends and receives can
    // fail merely because they would have to wait. A new call for the same socket replaces the
    // earlier mask.
    bool selectSocketEvents(SocketHandle socket, WindowHandle window, uint32_t message, uint32_t mask) override {
        return socketEntry<AsyncSelectCall>(kAsyncSelect)(socketOf(socket), static_cast<HWND>(window), message,
                                                          static_cast<long>(mask)) == 0;
    }
    // On a non-blocking socket -1 is the usual answer while the connection is being made;
    // lastSocketError then gives WSAEWOULDBLOCK. The port is passed on unswapped, so port 80 must
    // arrive as 0x5000 on a little-endian machine.
    int connectSocket(SocketHandle socket, const PeerAddress& peer) override {
        sockaddr_in address = {};
        address.sin_family = peer.family;
        address.sin_port = peer.portNetworkOrder;
        address.sin_addr.s_addr = peer.address;
        return socketEntry<ConnectCall>(kConnect)(socketOf(socket), reinterpret_cast<sockaddr*>(&address),
                                                  sizeof address) == 0 ? 0 : -1;
    }
    // May accept fewer bytes than length; the caller has to send the rest itself.
    int sendSocket(SocketHandle socket, const void* data, int length) override {
        int sent = socketEntry<SendCall>(kSend)(socketOf(socket), static_cast<const char*>(data), length, 0);
        return sent == SOCKET_ERROR ? -1 : sent;
    }
    // 0 means the peer has closed its sending side, while -1 covers real errors as well as "no
    // data yet" on a non-blocking socket.
    int receiveSocket(SocketHandle socket, void* buffer, int capacity) override {
        int received = socketEntry<RecvCall>(kRecv)(socketOf(socket), static_cast<char*>(buffer), capacity, 0);
        return received == SOCKET_ERROR ? -1 : received;
    }
    bool shutdownSending(SocketHandle socket) override {
        return socketEntry<ShutdownCall>(kShutdown)(socketOf(socket), SD_SEND) == 0;
    }
    bool setLingerReset(SocketHandle socket) override {
        // Linger on with a timeout of 0 seconds: closesocket then drops unsent data and resets the
        // connection instead of closing it gracefully.
        linger reset = {1, 0};
        return socketEntry<SetSockOptCall>(kSetSockOpt)(socketOf(socket), SOL_SOCKET, SO_LINGER,
                                                    reinterpret_cast<const char*>(&reset), sizeof reset) == 0;
    }
    void closeSocket(SocketHandle socket) override { socketEntry<CloseSocketCall>(kCloseSocket)(socketOf(socket)); }

    // Handles at most one message per call, so the caller can check its own state between
    // messages. False means none was waiting.
    bool dispatchWindowMessage(WindowHandle window) override {
        MSG message;
        if (!PeekMessageA(&message, static_cast<HWND>(window), 0, 0, PM_REMOVE)) return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
        return true;
    }
    // The number serves as both ends of the filter range. It must not be 0, since PeekMessage
    // takes a range of 0 to 0 as no filter and would remove the window's other messages too.
    void discardWindowMessages(WindowHandle window, uint32_t number) override {
        MSG message;
        while (PeekMessageA(&message, static_cast<HWND>(window), number, number, PM_REMOVE)) {
        }
    }
    // Wakes for input that arrived since the queue was last examined, not for messages already
    // seen and left there, so the queue should be emptied first. The caller isn't told whether
    // input or the timeout ended the wait.
    void waitForMessage(uint32_t milliseconds) override {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
    }
    // Wraps to 0 after about 49.7 days, so compare times by unsigned subtraction: 0x10 -
    // 0xFFFFFFF0 is 0x20, or 32 ms.
    uint32_t tickCount() override { return GetTickCount(); }
    bool startWorker(void (*work)(void*), void* context) override {
        Worker& job = worker;
        // A zero-length wait polls for the end of an earlier call and consumes its signal.
        // Otherwise that old signal would make waitForWorker report the new call as finished at
        // once.
        if (job.busy && WaitForSingleObject(job.done, 0) != WAIT_OBJECT_0) return false;
        job.busy = false;
        if (!workerReady(job)) return false;
        job.work = work;
        job.context = context;
        job.busy = true;
        // Must come after work and context are stored, as the worker may run them immediately.
        SetEvent(job.wake);
        return true;
    }
    // False means either the time ran out or a message arrived; the call is still running, so the
    // caller handles its messages and waits again. Needs an earlier successful startWorker, which
    // creates the event.
    bool waitForWorker(uint32_t milliseconds) override {
        if (MsgWaitForMultipleObjects(1, &worker.done, FALSE, milliseconds, QS_ALLINPUT) != WAIT_OBJECT_0)
            return false;
        worker.busy = false;
        return true;
    }

    bool internetAvailable() override { return wininet.bind("WININET.DLL", kInternetEntryNames); }
    InternetHandle internetOpen(const char* agent) override {
        return entryOf<InternetOpenCall>(kOpen)(agent, 0, nullptr, nullptr, 0);
    }
    InternetHandle internetOpenUrl(InternetHandle internet, const char* url, const char* headers,
                                   uint32_t flags) override {
        return entryOf<InternetOpenUrlCall>(kOpenUrl)(internet, url, headers, DWORD(-1), flags, 0);
    }
    uint32_t internetLastError() override { return GetLastError(); }
    bool internetReadFile(InternetHandle request, void* buffer, uint32_t capacity, uint32_t* bytesRead) override {
        DWORD read = 0;
        BOOL done = entryOf<InternetReadFileCall>(kReadFile)(request, buffer, capacity, &read);
        *bytesRead = read;
        return done != FALSE;
    }
    void internetCloseHandle(InternetHandle handle) override { entryOf<InternetCloseHandleCall>(kCloseHandle)(handle); }
    bool httpQueryStatusCode(InternetHandle request, uint32_t* statusCode) override {
        DWORD value = 0;
        uint32_t length = sizeof value;
        bool done = queryInfo(request, kQueryStatusCodeAsNumber, &value, &length);
        *statusCode = value;
        return done;
    }
    bool httpQueryRawHeaders(InternetHandle request, char* buffer, uint32_t* length) override {
        return queryInfo(request, kQueryRawHeaders, buffer, length);
    }
    bool internetLastResponseInfo(uint32_t* error, char* buffer, uint32_t* length) override {
        DWORD code = 0, size = *length;
        BOOL done = entryOf<InternetGetLastResponseInfoCall>(kLastResponseInfo)(&code, buffer, &size);
        *error = code;
        *length = size;
        return done != FALSE;
    }
    bool internetSetOption(InternetHandle internet, uint32_t option, const void* data, uint32_t length) override {
        return entryOf<InternetSetOptionCall>(kSetOption)(internet, option, const_cast<void*>(data), length) != FALSE;
    }
    uint32_t internetErrorDialog(WindowHandle parent, InternetHandle request, uint32_t error,
                                 uint32_t flags) override {
        return entryOf<InternetErrorDlgCall>(kErrorDialog)(static_cast<HWND>(parent), request, error, flags, nullptr);
    }

    bool tlsAvailable() override {
        if (!sspiTried) {
            sspiTried = true;
            sspi = loadSecurityInterface("secur32.dll");
            if (!sspi) sspi = loadSecurityInterface("security.dll");
        }
        return sspi && sspi->EncryptMessage && sspi->DecryptMessage &&
               crypt32.bind("crypt32.dll", kCryptEntryNames);
    }
    int32_t acquireTlsCredentials(uint32_t protocols, uint32_t flags, SecureHandle* credentials) override {
        SCHANNEL_CRED settings = {};
        settings.dwVersion = SCHANNEL_CRED_VERSION;
        settings.grbitEnabledProtocols = protocols;
        settings.dwFlags = flags;
        TimeStamp expiry;
        return sspi->AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr,
                                               &settings, nullptr, nullptr, credentialsOf(credentials), &expiry);
    }
    int32_t initializeTlsContext(SecureHandle* credentials, SecureHandle* context, const char* target,
                                 uint32_t requests, SecureBuffer* input, uint32_t inputCount,
                                 SecureHandle* newContext, SecureBuffer* output, uint32_t outputCount) override {
        SecBufferDesc in = {SECBUFFER_VERSION, inputCount, buffersOf(input)};
        SecBufferDesc out = {SECBUFFER_VERSION, outputCount, buffersOf(output)};
        ULONG attributes = 0;
        TimeStamp expiry;
        return sspi->InitializeSecurityContextA(credentialsOf(credentials), contextOf(context),
                                                const_cast<char*>(target), requests, 0, 0, input ? &in : nullptr, 0,
                                                contextOf(newContext), &out, &attributes, &expiry);
    }
    int32_t queryTlsStreamSizes(SecureHandle* context, StreamSizes* sizes) override {
        return sspi->QueryContextAttributesA(contextOf(context), SECPKG_ATTR_STREAM_SIZES, sizes);
    }
    int32_t encryptTls(SecureHandle* context, SecureBuffer* buffers, uint32_t count) override {
        SecBufferDesc message = {SECBUFFER_VERSION, count, buffersOf(buffers)};
        return sspi->EncryptMessage(contextOf(context), 0, &message, 0);
    }
    int32_t decryptTls(SecureHandle* context, SecureBuffer* buffers, uint32_t count) override {
        SecBufferDesc message = {SECBUFFER_VERSION, count, buffersOf(buffers)};
        return sspi->DecryptMessage(contextOf(context), &message, 0, nullptr);
    }
    int32_t applyTlsControl(SecureHandle* context, SecureBuffer* buffers, uint32_t count) override {
        SecBufferDesc token = {SECBUFFER_VERSION, count, buffersOf(buffers)};
        return sspi->ApplyControlToken(contextOf(context), &token);
    }
    void freeTlsBuffer(void* buffer) override { sspi->FreeContextBuffer(buffer); }
    void deleteTlsContext(SecureHandle* context) override { sspi->DeleteSecurityContext(contextOf(context)); }
    void freeTlsCredentials(SecureHandle* credentials) override {
        sspi->FreeCredentialsHandle(credentialsOf(credentials));
    }
    uint32_t verifyServerCertificate(SecureHandle* context, const char* host, uint32_t* chainErrors) override {
        PCCERT_CONTEXT certificate = nullptr;
        SECURITY_STATUS queried =
            sspi->QueryContextAttributesA(contextOf(context), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
        if (queried != SEC_E_OK) return DWORD(queried);
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        // A chain that cannot be built, or a policy that cannot be asked, is no trust.
        DWORD error = DWORD(CERT_E_CHAINING);
        if (cryptEntry<decltype(&::CertGetCertificateChain)>(kGetChain)(nullptr, certificate, nullptr,
                                                                       certificate->hCertStore, &serverAuthChain, 0,
                                                                       nullptr, &chain)) {
            WCHAR name[256];
            MultiByteToWideChar(CP_ACP, 0, host, -1, name, 256);
            SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
            ssl.cbSize = sizeof ssl;
            ssl.dwAuthType = AUTHTYPE_SERVER;
            ssl.pwszServerName = name;
            CERT_CHAIN_POLICY_PARA policy = {sizeof policy, 0, &ssl};
            CERT_CHAIN_POLICY_STATUS status = {sizeof status, 0, 0, 0, nullptr};
            if (cryptEntry<decltype(&::CertVerifyCertificateChainPolicy)>(kVerifyPolicy)(CERT_CHAIN_POLICY_SSL, chain,
                                                                                      &policy, &status))
                error = status.dwError;
            *chainErrors = chain->TrustStatus.dwErrorStatus;
            cryptEntry<decltype(&::CertFreeCertificateChain)>(kFreeChain)(chain);
        }
        cryptEntry<decltype(&::CertFreeCertificateContext)>(kFreeCertificate)(certificate);
        return error;
    }

    void stampLastWriteTime(FileHandle file, uint16_t dosDate, uint16_t dosTime) override {
        FILETIME local, universal;
        DosDateTimeToFileTime(dosDate, dosTime, &local);
        LocalFileTimeToFileTime(&local, &universal);
        SetFileTime(reinterpret_cast<HANDLE>(file), nullptr, nullptr, &universal);
    }

private:
    // HttpQueryInfoA into buffer; *length is its capacity before and the
    // answer's length after the call. Out of line: one copy for both
    // queries.
    __attribute__((noinline)) static bool queryInfo(InternetHandle request, DWORD query, void* buffer, uint32_t* length) {
        DWORD size = *length, index = 0;
        BOOL done = entryOf<HttpQueryInfoCall>(kQueryInfo)(request, query, buffer, &size, &index);
        *length = size;
        return done != FALSE;
    }
};

// The object has no fields; the bound libraries and the worker are globals shared by its methods.
Win32NetOs netOs;

}  // namespace

NetOs& win32::netPlatform() { return netOs; }

}  // namespace vexa
